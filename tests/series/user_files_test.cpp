// The system's user files on a real disk, in a folder of the test's own:
// the folders, the append file, and what the system says about processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "user_files.h"

namespace {

// Builds the path from a std::u8string so the bytes are taken as UTF-8. Built from a plain
// std::string, Windows would read them in the narrow code page, and a name such as "Verläufe"
// would reach the system with its ä changed.
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Each test gets a folder of its own under the temp directory, made in SetUp and removed with
// everything in it in TearDown. Every path the tests pass to the os:: functions lies under Root().
class UserFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The steady clock's tick count makes the folder name differ from one test to the next, so
        // a folder left behind by an earlier run is not reused.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ =
            (std::filesystem::temp_directory_path() / ("linkwart-files-" + std::to_string(stamp)))
                .u8string();
        std::filesystem::create_directories(PathOf(Root()));
    }
    void TearDown() override { std::filesystem::remove_all(PathOf(Root())); }
    // Copies the u8string's bytes unchanged into a std::string, the UTF-8 form that the os::
    // functions take.
    std::string Root() const { return std::string(root_.begin(), root_.end()); }

    os::UserFiles& files_ = os::SystemUserFiles();
    std::u8string root_;
};

TEST_F(UserFilesTest, FoldersAreMadeListedAndMeasured) {
    // A name beyond ASCII: on Windows it must reach the system as UTF-16.
    const std::string folder = os::JoinPath(os::JoinPath(Root(), "Verläufe"), "tief");
    files_.CreateFolders(folder);
    files_.CreateFolders(folder);  // there already: no error
    EXPECT_TRUE(std::filesystem::is_directory(PathOf(folder)));

    // The handle OpenAppend returns is a temporary, so it ends with this statement, before FilesIn
    // reads the folder.
    files_.OpenAppend(os::JoinPath(folder, "a.csv"))->Append("x");
    files_.CreateFolders(os::JoinPath(folder, "unter"));
    // The subfolder "unter", made just before, does not appear: FilesIn lists files only. A folder
    // that does not exist gives an empty list rather than an exception.
    EXPECT_EQ(files_.FilesIn(folder), std::vector<std::string>{"a.csv"});
    EXPECT_TRUE(files_.FilesIn(os::JoinPath(Root(), "fehlt")).empty());

    // FreeBytes may return no value. On the test's own folder it must return a value, and that
    // value must be above zero.
    const auto free = files_.FreeBytes(folder);
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);

    // A file where a folder should be.
    EXPECT_THROW(files_.CreateFolders(os::JoinPath(os::JoinPath(folder, "a.csv"), "b")),
                 os::FileError);
}

// Each handle lives in its own block, so it is gone before the next OpenAppend. The second opening
// meets an existing file, and ReadText afterwards sees both writes.
TEST_F(UserFilesTest, AppendFileGrowsAcrossOpeningsAndSyncs) {
    const std::string path = os::JoinPath(Root(), "verlauf.csv");
    {
        const auto file = files_.OpenAppend(path);
        file->Append("eins\r\n");
        file->Sync();
    }
    {
        const auto file = files_.OpenAppend(path);  // not replaced: appended to
        file->Append(std::string(100000, 'z'));
        file->Append("zwei\r\n");
        file->Sync();
    }
    const auto text = files_.ReadText(path);
    ASSERT_TRUE(text.has_value());
    // 6 bytes of "eins\r\n", plus 100000 'z', plus 6 bytes of "zwei\r\n" make 100012. A second
    // opening that replaced the file instead of appending would leave only 100006.
    EXPECT_EQ(text->size(), 6u + 100000u + 6u);
    EXPECT_EQ(text->substr(0, 6), "eins\r\n");
    EXPECT_EQ(text->substr(text->size() - 6), "zwei\r\n");

    // Remove tells whether a file was removed: true the first time, false once it is gone. After
    // that, ReadText returns no value.
    EXPECT_TRUE(files_.Remove(path));
    EXPECT_FALSE(files_.Remove(path));
    EXPECT_FALSE(files_.ReadText(path).has_value());
}

TEST_F(UserFilesTest, FileInAMissingFolderFailsWithAGermanSentence) {
    // The folder "fehlt" is never created, so the file's parent is missing. The message must
    // contain the German phrase and the full path as given.
    const std::string path = os::JoinPath(os::JoinPath(Root(), "fehlt"), "v.csv");
    try {
        files_.OpenAppend(path);
        // Reached only if OpenAppend did not throw.
        FAIL() << "opened";
    } catch (const os::FileError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("fehlgeschlagen: der Ordner fehlt."), std::string::npos) << text;
        EXPECT_NE(text.find(path), std::string::npos) << text;
    }
}

TEST_F(UserFilesTest, ProcessesAndTheComputer) {
    // The test's own process id must count as alive. Id 0 must not, and neither must an id above
    // anything the systems hand out.
    EXPECT_TRUE(files_.ProcessAlive(files_.ProcessId()));
    EXPECT_FALSE(files_.ProcessAlive(0));
    EXPECT_FALSE(files_.ProcessAlive(4'000'000'000ULL));  // beyond any id the systems give
    EXPECT_FALSE(files_.ComputerName().empty());
}

#ifndef _WIN32
// On POSIX, an absolute XDG_STATE_HOME or XDG_CONFIG_HOME is used with the program's folder name
// appended. Without them, $HOME/.local/state and $HOME/.config are used instead.
TEST_F(UserFilesTest, StateAndConfigFoldersFollowXdgThenHome) {
    const std::string state = Root() + "/state", config = Root() + "/config";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(files_.StateFolder(), state + "/linkwart");
    EXPECT_EQ(files_.ConfigFolder(), config + "/linkwart");
    // A relative one is ignored, as the XDG rules say.
    setenv("XDG_STATE_HOME", "relativ", 1);
    unsetenv("XDG_CONFIG_HOME");
    // HOME is kept here so that it can be set back at the end of the test.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", Root().c_str(), 1);
    EXPECT_EQ(files_.StateFolder(), Root() + "/.local/state/linkwart");
    EXPECT_EQ(files_.ConfigFolder(), Root() + "/.config/linkwart");
    unsetenv("HOME");
    // XDG_STATE_HOME is relative and HOME is unset, so no base folder is left and StateFolder
    // throws.
    EXPECT_THROW(files_.StateFolder(), os::FileError);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
}
#else
// On Windows the state folder is %LOCALAPPDATA% with "\Linkwart" appended. The 9 in substr is the
// length of "\Linkwart": one backslash and eight letters.
TEST_F(UserFilesTest, StateFolderIsTheLocalApplicationData) {
    const std::string state = files_.StateFolder();
    EXPECT_EQ(state.substr(state.size() - 9), "\\Linkwart");
    files_.CreateFolders(state);
    EXPECT_TRUE(std::filesystem::is_directory(PathOf(state)));
    // %LOCALAPPDATA% as whoever started the program set it.
    const char* before = std::getenv("LOCALAPPDATA");
    const std::string kept = before != nullptr ? before : "";
    _putenv_s("LOCALAPPDATA", "C:\\Elsewhere");
    // StateFolder reads the variable each time it is called, so the new value shows at once.
    EXPECT_EQ(files_.StateFolder(), "C:\\Elsewhere\\Linkwart");
    _putenv_s("LOCALAPPDATA", kept.c_str());
}
#endif

}  // namespace
