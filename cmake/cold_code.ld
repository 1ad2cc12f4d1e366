/* The code that only a stack trace runs, placed after all other code of the
   static executable. A page fault in a file mapping maps the cached pages
   around it as well, 64 KiB at a time, so cold code that lies among the
   code start-up runs is resident all the same; at the end of the code it
   stays out, and so off the peak RSS of every start-up path (bench/run.sh
   prints it). 32-bit ARM unwinds by its own tables, with unwind-arm.o and
   libunwind.o. Added to the linker's own script; cold_code_test checks that
   the members named here still land in the section. */
SECTIONS
{
  .text.trace :
  {
    /* Not the standard library's templates, which other code shares: the
       linker keeps one copy of each, perhaps a trace object's, and start-up
       may run it. */
    *libquill_rig_trace.a:*(.text .text.[!_]* .text._[!Z]* .text._Z[!NS]* .text._ZN[!KS]* .text._ZNK[!S]*)
    *libbacktrace.a:*(.text .text.*)
    *libstdc++.a:cp-demangle.o(.text .text.*)
    *libgcc_eh.a:unwind-dw2.o(.text .text.*)
    *libgcc_eh.a:unwind-arm.o(.text .text.*)
    *libgcc_eh.a:libunwind.o(.text .text.*)
  }
}
INSERT AFTER .fini;
