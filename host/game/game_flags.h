// Process-wide flags that run sets before the game thread starts and the game hooks read.
#pragma once

namespace qor_host {

void set_widescreen_flag(bool on);
bool widescreen_flag();
void set_multitap_flag(bool on);
bool multitap_flag();

} // namespace qor_host
