#pragma once

// What every room asks of the window besides its own controls.

#include <string>

namespace padwright {

struct WindowEvents
{
    virtual ~WindowEvents() = default;

    // Lets the window handle its pending events; other handlers may run inside.
    virtual void pumpEvents() = 0;
    // The caption of the boxes that name none of their own.
    virtual std::string applicationTitle() = 0;
};

} // namespace padwright
