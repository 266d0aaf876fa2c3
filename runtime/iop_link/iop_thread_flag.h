// Whether the calling thread is the one that drives the IOP on its own ("IopThread").
#pragma once

namespace qor_runtime {

bool on_iop_thread();
void set_on_iop_thread(bool value);

} // namespace qor_runtime
