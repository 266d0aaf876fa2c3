#pragma once
// The status the rich-presence service shows while a game runs. The service's client is a platform
// interface: this system has no such service of its own, so until a platform supplies one the client does
// nothing; a test puts one in place.

#include "common/Types.h"

#include <string>

struct RichPresenceRecord {
    std::string state;
    std::string details;
    std::string large_image_key;
    std::string large_image_text;
    s64 start_timestamp = 0;
};

class RichPresenceClient {
public:
    virtual ~RichPresenceClient() = default;
    virtual void Initialize(const char* application_id) = 0;
    virtual void UpdatePresence(const RichPresenceRecord& record) = 0;
    virtual void ClearPresence() = 0;
    virtual void RunCallbacks() = 0;
    virtual void Shutdown() = 0;
};

namespace VMManager {

// The program's identifier on the service.
inline constexpr const char* kRichPresenceApplicationId = "1190486031127418880";

void UpdateRichPresence(bool reset_start_time);
// Starts or stops the client as the setting asks.
void SetRichPresenceEnabled(bool enabled);
bool IsRichPresenceStarted();

namespace Internal {
// Null puts back the client that does nothing. The caller keeps the client alive while it is installed.
void SetRichPresenceClient(RichPresenceClient* client);
// The client's callbacks, run once per guest frame while it is started.
void RunRichPresenceCallbacks();
} // namespace Internal

} // namespace VMManager
