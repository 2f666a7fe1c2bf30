#include "ScaleBackground.h"

#include <climits>
#include <cmath>

#include "ScalePage.h"

int scaledExtent(int size, double mag)
{
    if (size <= 0 || !(mag > 0) || !std::isfinite(mag))
        return 0;
    const double product = double(size) * mag;
    const double estimate = std::ceil(product);
    if (!(estimate < double(INT_MAX / 2)))
        return INT_MAX / 2;
    int n = int(estimate);
    // The estimate may be off by one where size * mag rounds; settle it on the mapping itself.
    while (n > 0 && scaledIndex(n - 1, 0, mag) >= size)
        --n;
    while (scaledIndex(n, 0, mag) < size)
        ++n;
    // A last position that only a rounding of mag reaches is not part of the page.
    if (n > 0 && double(n - 1) >= product * (1.0 - kExtentRounding))
        --n;
    return n;
}

namespace scaling {

PageSpan pageSpan(bool drawable, int size, double mag)
{
    return PageSpan {drawable ? scaledExtent(size, mag) : 0};
}

} // namespace scaling
