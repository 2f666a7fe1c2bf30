#include "Module1.h"

#include "Services.h"

namespace Module1 {

void Sleep(qint32 ms)
{
    // The declared function takes no services argument, so it reaches the object in effect.
    Services::current().sleep(ms);
}

} // namespace Module1
