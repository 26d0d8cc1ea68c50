/*
 * Tests how the working folder is picked and kept. chooseWorkdir ranks a given folder, then a
 * saved one, then the current folder when it holds the firm's tables file, then the user data
 * folder. userDataFolder takes XDG_DATA_HOME, or falls back to HOME. saveWorkdir and savedWorkdir
 * store one line under XDG_CONFIG_HOME and read it back. The tests change process environment
 * variables and set them back before returning.
 */
#include "core/workdir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/files.hpp"

namespace quadrigo {
namespace {

// The order: given, saved, the current folder when it holds the firm's tables, the user's data.
TEST(Workdir, ChosenInOrder) {
    test::TempDir current, empty;
    // Only `current` gets the tables file, so the last case, run from `empty`, falls through to
    // the user data folder.
    test::writeFile(current.file("clientistudio.dbf"), "");
    const struct {
        const char* given;
        const char* saved;
        std::string cwd;
        std::string folder;
        WorkdirSource source;
    } cases[] = {
        {"/a", "/b", current.str(), "/a", WorkdirSource::Given},
        {"", "/b", current.str(), "/b", WorkdirSource::Saved},
        {"", "", current.str(), current.str(), WorkdirSource::Current},
        {"", "", empty.str(), "/data/quadrigo", WorkdirSource::UserData},
    };
    for (const auto& c : cases) {
        Workdir w = chooseWorkdir(c.given, c.saved, c.cwd, "/data/quadrigo");
        EXPECT_EQ(w.folder, c.folder);
        EXPECT_EQ(w.source, c.source);
    }
}

TEST(Workdir, UserDataFolderFollowsXdg) {
    // The old values are copied into strings before any setenv, since the text getenv pointed to
    // may not survive the change.
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "", home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(userDataFolder(), "/xdg/quadrigo");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/studio", 1);
    EXPECT_EQ(userDataFolder(), "/home/studio/.local/share/quadrigo");
    // XDG_DATA_HOME is restored only if it was set before; otherwise the earlier unsetenv leaves
    // it unset, as it was found.
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
}

// The folder chosen on the desktop, kept for the user where both programs read it.
TEST(Workdir, SavedFolderIsReadBack) {
    test::TempDir config;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string previous = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.str().c_str(), 1);
    // The config folder is new and empty, so nothing is saved yet and the read gives an empty
    // string.
    EXPECT_EQ(savedWorkdir(), "");
    EXPECT_TRUE(saveWorkdir("/srv/studio condiviso/Quadrigo è qui"));
    EXPECT_EQ(savedWorkdir(), "/srv/studio condiviso/Quadrigo è qui");
    EXPECT_EQ(test::readFile(config.file("quadrigo/cartella")), "/srv/studio condiviso/Quadrigo è qui\n");
    // A folder holding a line break is refused, and the value saved before is kept unchanged.
    EXPECT_FALSE(saveWorkdir("/a\n/b"));  // one line, or nothing
    EXPECT_EQ(savedWorkdir(), "/srv/studio condiviso/Quadrigo è qui");
    if (old) ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quadrigo
