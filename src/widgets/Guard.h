#pragma once

#include <exception>

namespace widgets {

// Tells the operator of an error no handler expected. Never throws.
void reportUnexpectedError(const std::exception* error) noexcept;

// Runs one event handler. An error it leaves unhandled becomes a message box
// and the program goes on: an operator's click never aborts the program.
template <typename Handler> void guarded(Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        reportUnexpectedError(&e);
    } catch (...) {
        reportUnexpectedError(nullptr);
    }
}

} // namespace widgets
