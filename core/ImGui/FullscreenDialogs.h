#pragma once
// The modal dialogs of the full-screen layer: a file and folder selector, a choice list, a text entry
// with an optional character filter and a message with one to three buttons. Opening stores the texts and
// a callback and returns; EndLayout draws the open dialogs and calls the callback after the popup ended.

#include "common/Types.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct ImGuiInputTextCallbackData;

namespace ImGuiFullscreen {

struct FileSelectorItem {
    std::string display_name;
    std::string full_path;
    bool is_file = false;
};
using FileSelectorCallback = std::function<void(const std::string& path)>;
using FileSelectorFilters = std::vector<std::string>;

void OpenFileSelector(std::string_view title, bool select_directory, FileSelectorCallback callback,
                      FileSelectorFilters filters, std::string initial_directory);
bool IsFileSelectorOpen();
void CloseFileSelector();
// The file (or, in folder mode, the folder) chosen as a click on it would choose it.
void ChooseInFileSelector(const std::string& path);
void SetFileSelectorDirectory(std::string dir);
const std::string& GetFileSelectorDirectory();
const std::vector<FileSelectorItem>& GetFileSelectorItems();
// The parent of a directory: the text before its last separator, empty (the drive list) without one.
std::string FileSelectorParent(std::string_view dir);

using ChoiceDialogOptions = std::vector<std::pair<std::string, bool>>;
using ChoiceDialogCallback = std::function<void(s32 index, const std::string& title, bool checked)>;
void OpenChoiceDialog(std::string_view title, bool checkable, ChoiceDialogOptions options, ChoiceDialogCallback callback);
bool IsChoiceDialogOpen();
void CloseChoiceDialog();
// The open choice dialog's options, and an answer given as a click on option index would give it (for a
// host or test that answers without drawing).
const ChoiceDialogOptions& GetChoiceDialogOptions();
void ChooseFromChoiceDialog(s32 index);
// Window height of a choice dialog with count options, from the frame's padding and sizes.
float ChoiceDialogHeight(size_t count, float frame_padding_y, float large_size, float window_padding_y, float scale);

enum class InputFilterType : u8 { None = 0, Digits = 1, IPAddress = 2 };
using InputStringDialogCallback = std::function<void(std::string text)>;
void OpenInputStringDialog(std::string title, std::string message, std::string caption, std::string ok_button_text,
                           InputStringDialogCallback callback, std::string default_value, InputFilterType filter);
bool IsInputDialogOpen();
void CloseInputStringDialog();
// The OK button pressed over this text.
void SubmitInputStringDialog(std::string text);
// True when the filter accepts the character.
bool InputFilterAccepts(InputFilterType filter, unsigned int c);
int InputDialogCharFilter(ImGuiInputTextCallbackData* data);

using InfoMessageDialogCallback = std::function<void()>;
using ConfirmMessageDialogCallback = std::function<void(bool)>;
using MessageDialogCallback = std::variant<InfoMessageDialogCallback, ConfirmMessageDialogCallback>;
void OpenConfirmMessageDialog(std::string title, std::string message, ConfirmMessageDialogCallback callback,
                              bool default_to_first, std::string first_button, std::string second_button);
void OpenInfoMessageDialog(std::string title, std::string message, InfoMessageDialogCallback callback,
                           std::string button_text);
bool IsMessageDialogOpen();
void CloseMessageDialog();
// The message dialog's buttons (empty texts are none) and the default one.
const std::string& GetMessageDialogButton(int index);
int GetMessageDialogDefaultButton();

// The text fields' look: grey frames, a light border, white text; rounding in layout units.
void PushTextFieldStyle(float rounding);
void PopTextFieldStyle();

// EndLayout's steps, in order.
void DrawFileSelector();
void DrawChoiceDialog();
void DrawInputDialog();
void DrawMessageDialog();
// Clears every dialog's state (the layer's shutdown with clear_state).
void ResetDialogs();

} // namespace ImGuiFullscreen
