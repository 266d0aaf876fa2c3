// The states of the GS link: HostGs goes through them and run reads them in its figures.
#pragma once

namespace qor_host {

enum GsState : int { kNotStarted = 0, kOpen = 1, kOpenFailed = 2, kClosed = 3 };

} // namespace qor_host
