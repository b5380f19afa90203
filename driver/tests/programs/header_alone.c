/* pondus.h alone, compiled as C99 and as C++98 with every warning an error: an application
 * of either age includes it without changing its own language level. */
#include "pondus.h"

int main(void) {
    ScaleData data;
    return getScaleData(&data) == &data ? 0 : 1;
}
