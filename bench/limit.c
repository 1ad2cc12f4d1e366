/* The limit: the least a program can do to print the bench event. One
 * write(2) of an event of the same size and shape, then exit. Built static,
 * like quill_rig's release binary. */
#include <unistd.h>

static const char event[] =
    "  \x1b[2m2026-12-20T01:52:35.123456Z\x1b[0m \x1b[32m INFO\x1b[0m "
    "\x1b[1;32mquill_rig\x1b[0m\x1b[32m: \x1b[32msome bench run\x1b[0m\n"
    "    \x1b[2;3mat\x1b[0m src/main.cc:40\n"
    "\n";

int main(void) {
  return write(1, event, sizeof event - 1) == (ssize_t)(sizeof event - 1) ? 0 : 1;
}
