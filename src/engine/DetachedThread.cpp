/*
 * Starts a job on a detached std::thread and turns a failed thread start into false.
 */
#include "engine/DetachedThread.h"

#include <system_error>
#include <thread>

bool launchDetachedThread (std::function<void()> job)
{
    try
    {
        std::thread (std::move (job)).detach();
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}
