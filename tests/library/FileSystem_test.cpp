// File-system, file-name, program-start, environment and registry built-ins: tests look in the save area
// and the game's folder, changes happen only in the save area, no name reaches outside it, programs get
// their arguments split as a Windows program would and no shell, and the registry lives in memory.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Shell.h"
#include "FilesFixture.h"

extern char** environ;

namespace library {
namespace {

class FileSystemTest : public FilesTest {};

TEST_F(FileSystemTest, FilesAreTestedInBothPlacesAndChangedOnlyInTheSaveArea) {
  test::WriteFile(GamePath("g.txt"), "game");
  test::WriteFile(SavePath("s.txt"), "save");
  Expect({
      {"file_exists", {"g.txt"}, 1},
      {"file_exists", {"s.txt"}, 1},
      {"file_exists", {"missing.txt"}, 0},
      {"file_exists", {5}, 0},
      {"file_delete", {"g.txt"}, 0},
      {"file_rename", {"g.txt", "h.txt"}, 0},
      {"file_copy", {"g.txt", "deep/er/copy.txt"}, 0},
      {"file_copy", {"s.txt", "s2.txt"}, 0},
      {"file_rename", {"s2.txt", "s3.txt"}, 1},
      {"file_rename", {"missing.txt", "s4.txt"}, 0},
      {"file_delete", {"s.txt"}, 1},
      {"file_delete", {"s.txt"}, 0},
      {"file_copy", {"missing.txt", "c.txt"}, -1},
  });
  EXPECT_EQ(test::ReadFile(GamePath("g.txt")), "game");
  EXPECT_EQ(test::ReadFile(SavePath("deep/er/copy.txt")), "game");
  EXPECT_EQ(test::ReadFile(SavePath("s3.txt")), "save");
  EXPECT_FALSE(test::FileExists(SavePath("s.txt")));
  EXPECT_FALSE(test::FileExists(SavePath("s2.txt")));
  EXPECT_NE(Diagnostics().find("Unable to open source file missing.txt\n"), std::string::npos) << Diagnostics();
}

TEST_F(FileSystemTest, FoldersAreMadeAndDestroyedWithEverythingInThem) {
  std::filesystem::create_directories(GamePath("shipped"));
  Call("directory_create", {"made/deeper"});
  EXPECT_TRUE(std::filesystem::is_directory(SavePath("made/deeper")));
  test::WriteFile(SavePath("made/locked.txt"), "x");
  test::WriteFile(SavePath("made/deeper/locked.txt"), "x");
  chmod(SavePath("made/locked.txt").c_str(), 0444);
  chmod(SavePath("made/deeper/locked.txt").c_str(), 0444);
  chmod(SavePath("made/deeper").c_str(), 0555);
  Expect({
      {"directory_exists", {"made"}, 1},
      {"directory_exists", {"shipped"}, 1},
      {"directory_exists", {"made/locked.txt"}, 0},
      {"directory_exists", {"nowhere"}, 0},
      {"directory_destroy", {"made"}, 0},
      {"directory_exists", {"made"}, 0},
  });
  EXPECT_FALSE(std::filesystem::exists(SavePath("made")));
}

// Names that climb out, name another place or use the other separator are refused for every change; the
// sandbox's own line says so.
TEST_F(FileSystemTest, NoNameReachesOutsideTheSaveArea) {
  test::WriteFile(GamePath("g.txt"), "game");
  test::WriteFile(SavePath("s.txt"), "save");
  test::WriteFile(world->outside + "/keep.txt", "keep");
  std::string before = Listing();
  const std::string names[] = {"../x",      "..\\x", "../outside/x", "..\\outside\\x", world->outside + "/x",
                               "a/../../x", "C:\\x"};
  for (const std::string& name : names) {
    Call("file_text_close", {Call("file_text_open_write", {name})});
    Call("file_text_close", {Call("file_text_open_append", {name})});
    Call("file_bin_close", {Call("file_bin_open", {name, 1})});
    Call("file_bin_close", {Call("file_bin_open", {name, 2})});
    Call("file_open_write", {name});
    Call("file_close", {});
    Call("file_copy", {"g.txt", name});
    Call("directory_create", {name});
    Call("file_rename", {"s.txt", name});
    Call("ini_open", {name});
    Call("ini_write_string", {"s", "k", "v"});
    Call("ini_close", {});
  }
  for (const std::string& folder : {std::string(".."), world->outside, std::string("../outside")}) {
    Call("directory_destroy", {folder});
    Call("file_delete", {folder + "/keep.txt"});
  }
  EXPECT_EQ(Listing(), before);
  EXPECT_NE(Diagnostics().find("Error! not allowing save with filename"), std::string::npos);
}

TEST_F(FileSystemTest, AttributesOfTheSaveAreaThenTheGameFolder) {
  test::WriteFile(SavePath("plain.txt"), "");
  test::WriteFile(SavePath(".hidden"), "");
  test::WriteFile(SavePath("locked.txt"), "");
  chmod(SavePath("locked.txt").c_str(), 0444);
  std::filesystem::create_directory(SavePath("folder"));
  test::WriteFile(GamePath("shipped.txt"), "");
  Expect({
      {"file_attributes", {"plain.txt", 0}, 32},
      {"file_attributes", {".hidden", 0}, 34},
      {"file_attributes", {"locked.txt", 0}, 33},
      {"file_attributes", {"folder", 0}, 16},
      {"file_attributes", {"shipped.txt", 0}, 32},
      {"file_attributes", {"missing", 0}, 0},
      {"file_attributes", {3, 0}, 0},
  });
}

TEST_F(FileSystemTest, FileNamesTakenApart) {
  Expect({
      {"filename_path", {"C:\\games\\save.dat"}, "C:\\games"},
      {"filename_name", {"C:\\games\\save.dat"}, "save.dat"},
      {"filename_ext", {"C:\\games\\save.dat"}, ".dat"},
      {"filename_drive", {"C:\\games\\save.dat"}, "C:"},
      {"filename_dir", {"C:\\games\\save.dat"}, "C:\\games"},
      {"filename_path", {"a/b\\c/d"}, "a/b"},
      {"filename_name", {"a/b\\c/d"}, "c/d"},
      {"filename_path", {"save.dat"}, ""},
      {"filename_path", {"/save.dat"}, ""},
      {"filename_name", {"saves/slot1"}, "slot1"},
      {"filename_dir", {"a//b"}, "a"},
      {"filename_ext", {"a.b/c"}, ""},
      {"filename_ext", {"archive.tar.gz"}, ".gz"},
      {"filename_drive", {"/home/x"}, ""},
      {"filename_change_ext", {"save.dat", ".bak"}, "save.bak"},
      {"filename_change_ext", {"save", "bak"}, "save.bak"},
      {"filename_change_ext", {"save", ".bak"}, "save..bak"},
      {"filename_change_ext", {"dir.v2/save", ".bak"}, "dir.bak"},
      {"filename_change_ext", {1, ".bak"}, ""},
      {"filename_change_ext", {"save", 1}, ""},
  });
}

TEST_F(FileSystemTest, TheRegistryKeepsNamedTextsWhateverTheirCase) {
  Call("registry_write_real", {"Score", 2.5});
  Call("registry_write_string", {"first", "1"});
  Call("registry_write_string", {"second", "2"});
  Call("registry_write_string", {"third", "3"});
  Call("registry_write_string", {"FIRST", "one"});
  Expect({
      {"registry_read_string", {"SCORE"}, "2.500000"},
      {"registry_read_real", {"score"}, 2.5},
      {"registry_read_string", {"first"}, "one"},
      {"registry_read_string", {"Second"}, "2"},
      {"registry_read_real", {"THIRD"}, 3},
      {"registry_exists", {"third"}, 1},
      {"registry_exists", {"fourth"}, 0},
      {"registry_read_string", {"fourth"}, ""},
      {"registry_read_real", {"fourth"}, 0},
      {"registry_read_string_ext", {"key", "first"}, ""},
      {"registry_read_real_ext", {"key", "score"}, 0},
      {"registry_exists_ext", {"key", "first"}, 0},
  });
  Call("registry_write_string_ext", {"key", "fifth", "5"});
  Call("registry_set_root", {1});
  EXPECT_EQ(Call("registry_exists", {"fifth"}).Real(), 0);
  EXPECT_EQ(Listing(), "game/data.win\n") << "nothing is written";
}

TEST_F(FileSystemTest, EnvironmentVariables) {
  setenv("RUNNER_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(Call("environment_get_variable", {"RUNNER_TEST_VARIABLE"}).Text(), "value");
  unsetenv("RUNNER_TEST_VARIABLE");
  EXPECT_TRUE(SameValue(Call("environment_get_variable", {"RUNNER_TEST_VARIABLE"}), Val("")));
}

TEST(ShellArguments, SplitAsAWindowsProgramSplitsItsCommandLine) {
  struct Split {
    const char* text;
    std::vector<std::string> arguments;
  };
  const Split splits[] = {
      {"", {}},
      {"  a\tb  ", {"a", "b"}},
      {"a;b \"c d\"", {"a;b", "c d"}},
      {"\"\"", {""}},
      {"x\"y z\"w", {"xy zw"}},
      {"a\\b \\\\c", {"a\\b", "\\\\c"}},
      {"\\\"q\\\"", {"\"q\""}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"$(rm -rf x) `id` |&;<>", {"$(rm", "-rf", "x)", "`id`", "|&;<>"}},
  };
  for (const Split& s : splits) EXPECT_EQ(Shell_SplitArguments(s.text), s.arguments) << s.text;
}

TEST_F(FileSystemTest, ProgramsStartWithoutAShellAndCanBeWaitedFor) {
  std::string mark = world->work + "/mark.txt";
  // The argument text goes to the program itself; a shell is what this test starts on purpose.
  EXPECT_EQ(Call("execute_program", {"/bin/sh", "-c \"sleep 0.2; echo done > mark.txt\"", 1}).Real(), 0);
  EXPECT_EQ(test::ReadFile(mark), "done\n") << "waited for, in the current folder";

  EXPECT_EQ(Call("execute_program", {"/no/such/program", "", 1}).Real(), -1);
  EXPECT_NE(Diagnostics().find("Cannot execute /no/such/program\n"), std::string::npos) << Diagnostics();
  EXPECT_EQ(Call("execute_program", {0, "", 0}).Real(), -1);
}

// A started program gets none of the runner's files: the files a game holds open are not among its own.
TEST_F(FileSystemTest, StartedProgramsInheritNoOpenFiles) {
  double binary = Call("file_bin_open", {"held.bin", 2}).Real();
  double text = Call("file_text_open_append", {"held.txt"}).Real();
  ASSERT_GE(binary, 1);
  ASSERT_GE(text, 1);
  EXPECT_EQ(Call("execute_program", {"/bin/sh", "-c \"exec ls -l /proc/self/fd > fds.txt\"", 1}).Real(), 0);
  std::string listing = test::ReadFile(world->work + "/fds.txt");
  EXPECT_NE(listing.find("fds.txt"), std::string::npos) << listing;  // its standard output
  EXPECT_EQ(listing.find("held."), std::string::npos) << listing;
  Call("file_bin_close", {binary});
  Call("file_text_close", {text});
}

// The runner ignores SIGPIPE (a closed output must not end the game), and a library may block it in the
// thread that starts programs (the sound library does while it looks for a server); an ignored signal and
// the blocked set both last across exec. A program started in any of the runner's ways gets the signals
// as a shell gives them: none blocked, SIGPIPE at its default (a program writing into a pipe whose reader
// went away ends by it, rather than seeing its writes fail).
TEST_F(FileSystemTest, StartedProgramsGetSIGPIPEBack) {
  const std::string report = "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > ";
  const std::string work = world->work + "/";
  // The SigBlk and SigIgn lines a started program wrote, once it has written both.
  auto written = [](const std::string& file) {
    for (int i = 0; i < 3000; ++i) {
      std::string lines = test::FileExists(file) ? test::ReadFile(file) : "";
      if (lines.find("SigIgn:") != std::string::npos && lines.back() == '\n') return lines;
      usleep(10000);
    }
    return std::string();
  };
  const struct {
    const char* how;
    std::function<std::string()> start;  // starts the program; the lines it wrote
  } starts[] = {
      {"execute_program",
       [&] {
         EXPECT_EQ(Call("execute_program", {"/bin/sh", "-c \"" + report + "program.txt\"", 1}).Real(), 0);
         return written(work + "program.txt");
       }},
      {"execute_shell",
       [&] {
         EXPECT_EQ(Call("execute_shell", {"/bin/sh", "-c \"" + report + "shell.txt\""}).Real(), 0);
         return written(work + "shell.txt");
       }},
      {"a dialog program's start",
       [] {
         std::string output;
         EXPECT_EQ(Shell_RunForOutput({"grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"}, &output), 0);
         return output;
       }},
  };
  // The bits of a signal set as /proc prints it: one bit for each signal, SIGHUP the lowest.
  auto set = [](const std::string& lines, const std::string& name) {
    size_t at = lines.find(name + ":");
    return at == std::string::npos ? ~0ull : std::stoull(lines.substr(at + name.size() + 1), nullptr, 16);
  };
  const unsigned long long pipe = 1ull << (SIGPIPE - 1);
  struct sigaction before = {};
  sigaction(SIGPIPE, nullptr, &before);
  std::signal(SIGPIPE, SIG_IGN);
  for (const auto& s : starts) {
    sigset_t blocked, kept;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    sigaddset(&blocked, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &blocked, &kept);
    std::string lines = s.start();
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    EXPECT_EQ(set(lines, "SigBlk"), 0u) << s.how << ":\n" << lines;
    EXPECT_EQ(set(lines, "SigIgn") & pipe, 0u) << s.how << ":\n" << lines;
  }
  sigaction(SIGPIPE, &before, nullptr);
}

// Every file the game holds open is closed on exec: a program that some library starts, without closing
// what it inherits (as the desktop's dialog program is started for a message box), gets none of them.
TEST_F(FileSystemTest, ProgramsStartedElsewhereInheritNoGameFile) {
  test::WriteFile(SavePath("held-rewritten.bin"), "old");
  const double rewritten = Call("file_bin_open", {"held-rewritten.bin", 2}).Real();
  Call("file_bin_rewrite", {rewritten});
  const double slots[] = {
      rewritten,
      Call("file_bin_open", {"held-written.bin", 1}).Real(),
      Call("file_bin_open", {"held-updated.bin", 2}).Real(),
  };
  const double textSlots[] = {
      Call("file_text_open_write", {"held-written.txt"}).Real(),
      Call("file_text_open_append", {"held-appended.txt"}).Real(),
  };
  for (double slot : slots) ASSERT_GE(slot, 1);
  for (double slot : textSlots) ASSERT_GE(slot, 1);

  std::string listing = world->work + "/fds.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char* argv[] = {"ls", "-l", "/proc/self/fd", nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/bin/ls", &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::string open = test::ReadFile(listing);
  EXPECT_NE(open.find("fds.txt"), std::string::npos) << open;  // its standard output
  EXPECT_EQ(open.find("held-"), std::string::npos) << open;
  for (double slot : slots) Call("file_bin_close", {slot});
  for (double slot : textSlots) Call("file_text_close", {slot});
}

// A program with a bare name is looked for beside the runner, then in the current folder, then on PATH, never
// in the save area; each text handed over is cut to 1,024 UTF-16 units.
TEST_F(FileSystemTest, ProgramsAreFoundByBareNameAndTheirTextsCut) {
  const std::string recorder = "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"\n";
  for (const std::string& program : {world->work + "/here.sh", SavePath("saved.sh")}) {
    test::WriteFile(program, recorder);
    chmod(program.c_str(), 0755);
  }
  EXPECT_EQ(Call("execute_program", {"here.sh", "a \"b c\"", 1}).Real(), 0);
  EXPECT_EQ(test::ReadFile(world->work + "/here.sh.args"), "[a][b c]");

  // Only whole characters are kept.
  auto repeat = [](const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  const std::string euro = "\xE2\x82\xAC", face = "\xF0\x9F\x98\x80";  // one UTF-16 unit, and two
  const struct {
    const char* what;
    std::string text, got;
  } cuts[] = {
      // One word longer than the system takes for an argument: the program still starts.
      {"a long word", std::string(128 * 1024, 'x'), std::string(1024, 'x')},
      {"characters, not bytes", repeat(euro, 1030), repeat(euro, 1024)},
      {"a character beyond the first plane counts twice", repeat(face, 2000), repeat(face, 512)},
      {"and is never split", std::string(1023, 'x') + face, std::string(1023, 'x')},
  };
  for (const auto& c : cuts) {
    EXPECT_EQ(Call("execute_program", {"here.sh", c.text, 1}).Real(), 0) << c.what;
    EXPECT_EQ(test::ReadFile(world->work + "/here.sh.args"), "[" + c.got + "]") << c.what;
  }

  // The save area is never looked in, not even when it is the current folder.
  Shell_SetSaveFolderHook(GetSaveDirectory);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(world->save.c_str()), 0);
  EXPECT_EQ(Call("execute_program", {"saved.sh", "", 1}).Real(), -1);
  ASSERT_EQ(chdir(previous), 0);
  Shell_SetSaveFolderHook(nullptr);
  EXPECT_FALSE(test::FileExists(SavePath("saved.sh.args")));
  EXPECT_NE(Diagnostics().find("Cannot execute saved.sh\n"), std::string::npos) << Diagnostics();
}

// The shell's "open": a program file is started with its parameters in the current folder, anything else goes
// to the desktop's opener as its one argument. The program and a stand-in opener on PATH are the same
// recorder, which writes its folder and arguments beside itself.
TEST_F(FileSystemTest, TheShellRunsProgramFilesWithTheirParametersAndOpensTheRest) {
  const std::string recorder =
      "#!/bin/sh\ns=\"[$(pwd -P)]\"\nfor a in \"$@\"; do s=\"$s[$a]\"; done\n"
      "printf '%s' \"$s\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.args\"\n";
  std::string bin = world->root + "/bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(world->work + "/tools");
  for (const std::string& program : {bin + "/xdg-open", world->work + "/tool.sh", world->work + "/tools/run me"}) {
    test::WriteFile(program, recorder);
    chmod(program.c_str(), 0755);
  }
  test::WriteFile(world->work + "/notes.txt", recorder);  // a script, but not one that may be run
  for (const char* document : {"my file; rm x.txt", "-v", "www.notes.txt"})
    test::WriteFile(world->work + "/" + document, "text");
  // A file that may be run but is no program: no "#!" line, no executable format.
  test::WriteFile(world->work + "/marked.txt", "plain words\n");
  chmod((world->work + "/marked.txt").c_str(), 0755);
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  std::string opener = bin + "/xdg-open";
  // What the recorder at program wrote once it ran; empty when it has not within the deadline.
  auto recorded = [](const std::string& program) {
    std::string args;
    for (int i = 0; i < 3000 && !test::FileExists(program + ".args"); ++i) usleep(10000);
    if (test::FileExists(program + ".args")) args = test::ReadFile(program + ".args");
    std::remove((program + ".args").c_str());
    return args;
  };
  const std::string work = "[" + world->work + "]";

  const struct {
    const char* file;
    const char* parameters;
    std::string ran;  // which recorder answers
    std::string got;
  } cases[] = {
      {"tool.sh", "alpha \"two words\"", world->work + "/tool.sh", work + "[alpha][two words]"},
      {"tools\\run me", "-x $(id)", world->work + "/tools/run me", work + "[-x][$(id)]"},
      {"xdg-open", "on the path", opener, work + "[on][the][path]"},
      {"notes.txt", "--parameters", opener, work + "[notes.txt]"},
      {"marked.txt", "--parameters", opener, work + "[marked.txt]"},
      {"my file; rm x.txt", "", opener, work + "[my file; rm x.txt]"},
      {"-v", "", opener, work + "[./-v]"},
      {"https://example.com/a b?c=-d", "x", opener, work + "[https://example.com/a b?c=-d]"},
      // A web site's name that names no file is its address; a file of such a name is a document.
      {"www.example.com/a?b=-c", "x", opener, work + "[http://www.example.com/a?b=-c]"},
      {"www.notes.txt", "x", opener, work + "[www.notes.txt]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("execute_shell", {c.file, c.parameters}).Real(), 0) << c.file;
    EXPECT_EQ(recorded(c.ran), c.got) << c.file;
  }

  // A name that names no file fails as a program that cannot start does; the opener is not asked.
  EXPECT_EQ(Call("execute_shell", {"missing.txt", ""}).Real(), -1);
  EXPECT_NE(Diagnostics().find("Cannot execute missing.txt\n"), std::string::npos) << Diagnostics();
  EXPECT_EQ(Call("execute_shell", {"tools\\missing", ""}).Real(), -1);
  EXPECT_FALSE(test::FileExists(opener + ".args"));

  // A web address never starts a program file and never opens a local one.
  EXPECT_TRUE(Shell_OpenUrl("tool.sh"));
  EXPECT_EQ(recorded(opener), work + "[tool.sh]");
  EXPECT_FALSE(Shell_OpenUrl("file:///etc/passwd"));
  EXPECT_FALSE(Shell_OpenUrl("FILE:/etc/passwd"));

  // Without an opener a document cannot be opened; a program file still runs.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(Call("execute_shell", {"notes.txt", ""}).Real(), -1);
  EXPECT_NE(Diagnostics().find("Cannot execute notes.txt\n"), std::string::npos) << Diagnostics();
  EXPECT_EQ(Call("execute_shell", {"tool.sh", "b"}).Real(), 0);
  EXPECT_EQ(recorded(world->work + "/tool.sh"), work + "[b]");
  EXPECT_EQ(Call("execute_shell", {"", ""}).Real(), -1);
  setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace library
