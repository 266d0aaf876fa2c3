/*
 * Keeps one flag per thread, false until that thread sets it for itself.
 */
#include "runtime/iop_link/iop_thread_flag.h"

namespace qor_runtime {
namespace {
thread_local bool t_on_iop_thread = false;
} // namespace

bool on_iop_thread() { return t_on_iop_thread; }
void set_on_iop_thread(bool value) { t_on_iop_thread = value; }

} // namespace qor_runtime
