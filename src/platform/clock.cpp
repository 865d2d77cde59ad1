#include "platform/clock.h"

#include <chrono>

long long platform_now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
