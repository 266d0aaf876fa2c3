/*
 * Drives INISettingsInterface through files in a TempDir: hand-written text is loaded, settings
 * are changed and saved, and the bytes on disk are compared. An object with an empty path holds
 * settings in memory but can neither load nor save, which is enough for the list and section
 * tests. A changed object also saves itself on destruction, so its scope matters as much as the
 * calls to Save. The failure tests make a save break at different stages and check what is left in
 * the folder, and one test kills a forked child while it saves.
 */
#include "common/INISettingsInterface.h"

#include "common/FileSystem.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(INISettings, ReadsAnyCaseAndEveryValueOfAKey) {
    TempDir tmp;
    WriteWholeFile(tmp.file("in.ini"),
                   "; comment\r\n[Section]\r\nKey = one\r\nkey = two\r\nKEY = three\r\nnum = 12\r\n");
    INISettingsInterface si(tmp.file("in.ini"));
    ASSERT_TRUE(si.Load());
    std::string value;
    // Section and key names match in any case, so the three spellings are one key with three
    // values; the single-value getter returns the first.
    EXPECT_TRUE(si.GetStringValue("SECTION", "key", &value));
    EXPECT_EQ(value, "one");
    EXPECT_EQ(si.GetStringList("section", "Key"), (std::vector<std::string>{"one", "two", "three"}));
    s32 n = 0;
    EXPECT_TRUE(si.GetIntValue("Section", "NUM", &n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(si.IsDirty());
}

TEST(INISettings, RoundTripWritesCrlfAndSpacedSeparators) {
    TempDir tmp;
    const std::string path = tmp.file("out.ini");
    {
        INISettingsInterface si(path);
        si.SetStringValue("Main", "Name", "value with spaces");
        si.SetIntValue("Main", "Count", -3);
        si.SetBoolValue("Main", "Flag", true);
        // Floats are written in short form: 0.1 and not 0.100000001, and 1e+20, which must load
        // again as the same float.
        si.SetFloatValue("Main", "Tenth", 0.1f);
        si.SetFloatValue("Main", "Big", 1e20f);
        si.SetFloatValue("Main", "Hundred", 100.0f);
        si.SetStringValue("Main", "Empty", "");
        si.SetStringList("Lists", "Item", {"a", "b", "c"});
        // Clearing a section that does not exist creates it, and its bare header is saved.
        si.ClearSection("Cleared");
        ASSERT_TRUE(si.Save());
        EXPECT_FALSE(si.IsDirty());
    }
    const std::string expect =
        "[Main]\r\nName = value with spaces\r\nCount = -3\r\nFlag = true\r\nTenth = 0.1\r\n"
        "Big = 1e+20\r\nHundred = 100\r\nEmpty = \r\n\r\n\r\n[Lists]\r\nItem = a\r\nItem = b\r\n"
        "Item = c\r\n\r\n\r\n[Cleared]\r\n";
    EXPECT_EQ(ReadWholeFile(path), expect);

    INISettingsInterface back(path);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.GetStringList("Lists", "Item"), (std::vector<std::string>{"a", "b", "c"}));
    float f = 0;
    EXPECT_TRUE(back.GetFloatValue("Main", "Big", &f));
    EXPECT_EQ(f, 1e20f);
    bool b = false;
    EXPECT_TRUE(back.GetBoolValue("Main", "Flag", &b));
    EXPECT_TRUE(b);
    std::string empty = "x";
    EXPECT_TRUE(back.GetStringValue("Main", "Empty", &empty));
    EXPECT_EQ(empty, "");
}

TEST(INISettings, CommentsAndMultiValuesSurviveAReload) {
    TempDir tmp;
    const std::string path = tmp.file("keep.ini");
    const std::string original = "; top comment\r\n\r\n[A]\r\nk = 1\r\nk = 2\r\n";
    WriteWholeFile(path, original);
    INISettingsInterface si(path);
    ASSERT_TRUE(si.Load());
    si.SetIntValue("A", "other", 3);
    ASSERT_TRUE(si.Save());
    // The document writes a blank line pair between the file comment and the first section.
    EXPECT_EQ(ReadWholeFile(path), "; top comment\r\n\r\n\r\n[A]\r\nk = 1\r\nk = 2\r\nother = 3\r\n");
}

TEST(INISettings, ListEditsFollowTheirCaseRules) {
    INISettingsInterface si("");
    EXPECT_TRUE(si.AddToStringList("S", "k", "Item"));
    EXPECT_FALSE(si.AddToStringList("S", "k", "Item"));
    EXPECT_TRUE(si.AddToStringList("S", "k", "ITEM"));
    // Adding compares case exactly, so Item and ITEM both stay; removing ignores case, so this one
    // call takes out both.
    EXPECT_TRUE(si.RemoveFromStringList("S", "k", "item"));
    EXPECT_TRUE(si.GetStringList("S", "k").empty());
    EXPECT_TRUE(si.IsEmpty());
    si.SetStringList("S", "k", {"x"});
    // Setting an empty list removes the key.
    si.SetStringList("S", "k", {});
    EXPECT_FALSE(si.ContainsValue("S", "k"));
}

TEST(INISettings, EmptySectionsDoNotCount) {
    INISettingsInterface si("");
    si.ClearSection("Empty");
    EXPECT_TRUE(si.IsEmpty());
    si.SetIntValue("Full", "a", 1);
    si.DeleteValue("Full", "a");
    EXPECT_TRUE(si.IsEmpty());
    si.SetKeyValueList("KV", {{"x", "1"}, {"y", "2"}, {"x", "3"}});
    EXPECT_EQ(si.GetKeyValueList("KV"),
              (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"y", "2"}, {"x", "3"}}));
    si.RemoveEmptySections();
    EXPECT_FALSE(si.IsEmpty());
}

TEST(INISettings, SavesOnDestructionOnlyWhenChanged) {
    TempDir tmp;
    const std::string path = tmp.file("lazy.ini");
    { INISettingsInterface untouched(path); }
    // Without a change, destruction writes nothing, so the file does not come to exist.
    EXPECT_FALSE(FileSystem::FileExists(path.c_str()));
    {
        INISettingsInterface si(path);
        si.SetIntValue("S", "k", 5);
    }
    EXPECT_EQ(ReadWholeFile(path), "[S]\r\nk = 5\r\n");
}

namespace {
// Lowers the file-size limit, which binds root too, and lets a write past it fail instead of ending the
// process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal is ignored before the limit drops: its default action ends the process, while
        // an ignored one makes the write return an error.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit is lowered; a process without privileges could not raise the hard
        // one again.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undone in this order, so no write meets the low limit with the signal's old action back. The
    // limit covers the whole process, so an object of this class should live just around the save
    // under test.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

std::vector<std::string> folder_entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

// Three ways a save fails: the settings' folder is a regular file (no new file can be made there), the file
// grows past the size limit mid-write (as on a full disk), and the folder refuses new files (only without
// root, whom permissions do not bind). Each save reports the failure and leaves the folder as it was.
TEST(INISettings, FailedSaveKeepsTheOldFileAndReportsIt) {
    const std::string old = "[Old]\r\nk = 1\r\n";
    enum class Way { FolderIsAFile, FileSizeLimit, FolderRefusesNewFiles };
    for (Way way : {Way::FolderIsAFile, Way::FileSizeLimit, Way::FolderRefusesNewFiles}) {
        SCOPED_TRACE(int(way));
        if (way == Way::FolderRefusesNewFiles && geteuid() == 0) continue;
        TempDir tmp;
        const std::string dir = tmp.file("settings");
        std::string path = dir + "/settings.ini";
        if (way == Way::FolderIsAFile) {
            WriteWholeFile(dir, old);
        } else {
            ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
            WriteWholeFile(path, old);
        }
        LogCapture log;
        INISettingsInterface si(path);
        // The result is ignored: when the folder is a regular file there is nothing to load.
        si.Load();
        si.SetIntValue("New", "k", 2);
        Error error;
        bool saved = true;
        if (way == Way::FileSizeLimit) {
            // Eight bytes are less than the 14 of the old file alone, so the write must fail
            // partway. The limit ends with this block, before the checks read files.
            FileSizeLimit limit(8);
            saved = si.Save(&error);
        } else if (way == Way::FolderRefusesNewFiles) {
            ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
            saved = si.Save(&error);
            // Write permission returns before the later steps, since entries cannot be deleted
            // from a folder without it.
            chmod(dir.c_str(), 0777);
        } else {
            saved = si.Save(&error);
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(error.IsValid());
        EXPECT_TRUE(log.contains("Failed to save settings to '" + path + "'."));
        if (way == Way::FolderIsAFile) {
            EXPECT_EQ(ReadWholeFile(dir), old);
        } else {
            EXPECT_EQ(ReadWholeFile(path), old);
            EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"settings.ini"})
                << "a temporary file was left";
        }
        si.DeleteValue("New", "k");
        si.Clear();
    }
}

TEST(INISettings, SaveWithoutPathFails) {
    INISettingsInterface si("");
    si.SetIntValue("S", "k", 1);
    Error error;
    EXPECT_FALSE(si.Save(&error));
    EXPECT_EQ(error.GetDescription(), "Filename is not set.");
    EXPECT_FALSE(si.Load());
}

TEST(INISettings, MalformedFilesLoadWhatTheyCan) {
    TempDir tmp;
    WriteWholeFile(tmp.file("bad.ini"),
                   "[Unclosed\r\nno equals here\r\n[Good]\r\nk = v\r\n\x01\x02=\x03\r\n");
    // A header without its closing bracket and a line without an equals sign do not stop the load;
    // [Good] is still read. Of the two loads here, just the one of the missing file fails.
    INISettingsInterface si(tmp.file("bad.ini"));
    EXPECT_TRUE(si.Load());
    std::string value;
    EXPECT_TRUE(si.GetStringValue("Good", "k", &value));
    EXPECT_EQ(value, "v");
    INISettingsInterface missing(tmp.file("missing.ini"));
    EXPECT_FALSE(missing.Load());
}

// A save killed at any moment leaves either no file or a complete one: the data goes to a temporary
// file that is renamed over the target only once it is whole.
TEST(INISettings, SaveKilledMidwayNeverLeavesAHalfWrittenFile) {
    TempDir tmp;
    const std::string path = tmp.file("atomic.ini");
    constexpr int kKeys = 20000;
    for (int round = 0; round < 12; round++) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child saves new generations until it is killed, and so does not return into the
            // test runner.
            for (int generation = 0;; generation++) {
                INISettingsInterface si(path);
                for (int i = 0; i < kKeys; i++)
                    si.SetIntValue("Data", ("key" + std::to_string(i)).c_str(), generation);
                // Set last and written after the numbered keys, so finding it means the end of the
                // file was reached.
                si.SetStringValue("Data", "end", "complete");
                si.Save();
            }
        }
        // The delay grows from 20 ms to 97 ms over the twelve rounds, so the kill lands at
        // different points of the work. waitpid then makes sure the child is gone before the file
        // is read.
        usleep(20000 + round * 7000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // No file means the child was killed before its first rename. Later rounds may also find a
        // file left by an earlier one, as they share the folder.
        if (!FileSystem::FileExists(path.c_str())) continue;
        INISettingsInterface check(path);
        ASSERT_TRUE(check.Load());
        std::string end;
        EXPECT_TRUE(check.GetStringValue("Data", "end", &end)) << "round " << round;
        EXPECT_EQ(end, "complete");
        EXPECT_EQ(check.GetKeyValueList("Data").size(), static_cast<size_t>(kKeys + 1));
    }
}

TEST(INISettings, SaveBesideAFileThatIsNoFolderFails) {
    TempDir tmp;
    WriteWholeFile(tmp.file("plain"), "x");
    const std::string path = tmp.file("plain/settings.ini");
    LogCapture log;
    INISettingsInterface si(path);
    si.SetIntValue("S", "k", 1);
    Error error;
    EXPECT_FALSE(si.Save(&error));
    EXPECT_TRUE(error.IsValid());
    EXPECT_TRUE(log.contains("Failed to save settings to '" + path + "'."));
    EXPECT_TRUE(si.IsDirty());
    si.Clear();
    si.DeleteValue("S", "k");
}

TEST(INISettings, FailedRenameRemovesTheTemporaryFile) {
    TempDir tmp;
    const std::string path = tmp.file("settings.ini");
    // A folder with something in it cannot be replaced by the renamed file.
    ASSERT_TRUE(FileSystem::CreateDirectoryPath(path.c_str(), false));
    WriteWholeFile(path + "/inside", "x");
    LogCapture log;
    {
        INISettingsInterface si(path);
        si.SetIntValue("S", "k", 1);
        Error error;
        EXPECT_FALSE(si.Save(&error));
        // rfind with position 0 can match only at the start, so this checks the prefix; the rest
        // of the description is free to vary.
        EXPECT_EQ(error.GetDescription().rfind("rename() failed: ", 0), 0u) << error.GetDescription();
        si.Clear();
    }
    EXPECT_TRUE(log.contains("Failed to rename '" + path + "."));
    std::vector<FileSystemFindData> left;
    // Only plain and hidden files are asked for; the folder named settings.ini does not count as
    // left over.
    FileSystem::FindFiles(tmp.path().c_str(), "*", FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_HIDDEN_FILES,
                          &left);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(ReadWholeFile(path + "/inside"), "x");
}
