#include "Module1.h"

#include <chrono>
#include <thread>

namespace Module1 {
namespace {

std::function<void(qint32)>& handlerStore()
{
    static std::function<void(qint32)> handler;
    return handler;
}

} // namespace

void Sleep(qint32 ms)
{
    const auto handler = handlerStore();
    if (handler) {
        handler(ms);
        return;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void setSleepHandler(std::function<void(qint32)> handler)
{
    handlerStore() = std::move(handler);
}

} // namespace Module1
