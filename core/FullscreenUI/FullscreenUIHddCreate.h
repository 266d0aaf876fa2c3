#pragma once
// Hard-disk image creation from the full-screen interface: each creation runs on a detached worker of its
// own, shown as a progress dialog ("hdd_create_{n}", n counting creations in this process) and ended by a
// toast with the outcome. The running creations are listed so that the interface's shutdown can cancel them.

#include "core/DEV9/ata/HddCreate.h"

#include <functional>
#include <memory>
#include <string>

namespace FullscreenUI {

class HddCreateInProgress : public HddCreate {
public:
    explicit HddCreateInProgress(std::string progress_name) : m_progress_name(std::move(progress_name)) {}

    // GS thread. False for a size below 1 GiB, an empty path, or an existing file that cannot be deleted (a
    // toast says so); true once the worker runs. The flag is unused. on_created runs on the GS thread with
    // the success toast, and never after a failure or a cancel, so a setting naming the image is written
    // only once the image is there.
    using Done = std::function<void()>;
    static bool StartCreation(const std::string& path, int size_gb, bool flag, Done on_created = {});
    // The same with the creation made by a factory from its progress name.
    using Factory = std::function<std::shared_ptr<HddCreateInProgress>(std::string progress_name)>;
    static bool StartCreationWith(const std::string& path, int size_gb, const Factory& make, Done on_created = {});

    const std::string& GetProgressName() const { return m_progress_name; }

protected:
    void OnBegin() override;
    void OnEnd() override;
    void ReportProgress(u64 written) override;

private:
    std::string m_progress_name;
    int m_total_mib = 0;
};

// Cancels every listed creation and empties the list; the workers end on their own.
void CancelAllHddCreations();
// How many creations are listed.
size_t CountHddCreationsInProgress();
// The dialog text for a number of mebibytes of the total.
std::string FormatHddCreateProgress(int current_mib, int total_mib);

} // namespace FullscreenUI
