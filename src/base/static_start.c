/* Stand-ins for libgcc's registry of unwind tables, linked into the static
 * programs (cmake/static_link.cmake): the start file's calls of
 * __register_frame_info and __deregister_frame_info, or of their _bases
 * forms (i386), come here, and the unwinder finds the tables through the
 * PT_GNU_EH_FRAME header instead. */
struct object;

void __wrap___register_frame_info(const void* begin, struct object* ob);
void* __wrap___deregister_frame_info(const void* begin);
void __wrap___register_frame_info_bases(const void* begin, struct object* ob, void* tbase,
                                        void* dbase);
void* __wrap___deregister_frame_info_bases(const void* begin);

void __wrap___register_frame_info(const void* begin, struct object* ob) {
  (void)begin;
  (void)ob;
}

void* __wrap___deregister_frame_info(const void* begin) {
  (void)begin;
  return 0;
}

void __wrap___register_frame_info_bases(const void* begin, struct object* ob, void* tbase,
                                        void* dbase) {
  (void)begin;
  (void)ob;
  (void)tbase;
  (void)dbase;
}

void* __wrap___deregister_frame_info_bases(const void* begin) {
  (void)begin;
  return 0;
}
