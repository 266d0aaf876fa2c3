// The closed event of a session.
#include "core/DEV9/sessions/BaseSession.h"

namespace Sessions {

void BaseSession::AddClosedHandler(ClosedHandler handler) {
    std::lock_guard lock(handlersMutex);
    closedHandlers.push_back(std::move(handler));
}

void BaseSession::RaiseClosed() {
    std::vector<ClosedHandler> handlers;
    {
        std::lock_guard lock(handlersMutex);
        handlers.swap(closedHandlers);
    }
    for (auto& h : handlers) h(this);
}

} // namespace Sessions
