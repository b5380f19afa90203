/* Links pondus.dll through the imported target and calls it: the driver's version needs
   no board. */
#include <pondus.h>
#include <stdio.h>

int main(void) {
  char version[16] = {0}; /* 15 bytes and no terminator of the driver's */
  int result = showVersion(version);
  printf("showVersion %d: %s\n", result, version);
  return result == 0 ? 0 : 1;
}
