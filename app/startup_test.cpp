/*
 * Drives the start and end of the routing program inside the test process, with temporary
 * directories, scripted keys and a captured console. Where the program would exit, the test
 * doubles throw ProgramExit, so a test can read the status and then inspect the output, the screen
 * and the files left behind. A configuration is encoded from a ConfigSettings or written as raw
 * bytes of a wrong length, then read back into the global ProgramState. Tests that expect a fatal
 * error from read_configuration or open_run_files set batch_mode first, because in interactive
 * mode it would wait for a key.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/config_file.h"
#include "base/program_state.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "platform/video_memory.h"
#include "tests/fixture_tree.h"

namespace {

using platform::captured_output;

// end_fatally puts this text after the code's own lines, so the expected output is those lines
// followed by this constant.
const std::string kClosing = "\n\nThis is a Fatal Error\nExecution Terminated";

// The values are positional, in the field order of ConfigSettings: edition 2, a route type left to
// the user, eight colours, printer choice 0, emphasis 8. Both beep settings are 0, so a later
// fatal error adds no bell to the output.
ConfigSettings sample_settings() {
  return ConfigSettings{2, 0, 7, 14, 1, 11, 1, 15, 4, 12, 0, 8, 0, 0};
}

std::string config_bytes(const ConfigSettings& settings) {
  const auto bytes = encode_config(settings);
  return std::string(bytes.begin(), bytes.end());
}

// Members are built in this order and destroyed in reverse: both directories must exist before
// drive and cwd use their paths, and the old working directory is back before work_dir goes.
struct StartupTest : ::testing::Test {
  test_files::TempDir root_dir, work_dir;
  std::string root = root_dir.path;
  std::string work = work_dir.path;
  test_files::ScopedEnv drive{"WAYLINE_DRIVE", root};
  test_files::ScopedCwd cwd{work};
  void SetUp() override {
    platform::use_test_doubles();
    reset_program_state();
  }
  // WAYLINE_DRIVE names root as the drive, so the loader's "\wayline\wayline.cfg" is found here.
  void write_config(const std::string& bytes) {
    test_files::write_file(root + "/wayline/wayline.cfg", bytes);
  }
  // The three names must match those in delete_scratch_files, which looks in the current
  // directory; that is work for as long as cwd lives.
  void leave_stale_scratch_files() {
    for (const char* name : {"wayline.rep", "wayline.srp", "printer"})
      test_files::write_file(work + "/" + name, "stale");
  }
  bool any_scratch_file() {
    for (const char* name : {"wayline.rep", "wayline.srp", "printer"})
      if (test_files::exists(work + "/" + name)) return true;
    return false;
  }
  // Runs the whole program with these words after its name.
  int run(std::vector<std::string> words) {
    // The name goes in before any pointer is taken: an insertion can move the strings and leave
    // argv pointing at freed memory.
    words.insert(words.begin(), "wayline");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // start_program never returns, so its exit status can only arrive here as an exception.
    try {
      start_program(static_cast<int>(words.size()), argv.data());
    } catch (const platform::ProgramExit& exit) {
      return exit.status;
    }
    return -1;
  }
};

// A drive is taken only when the second character is a colon, and the directory ends after the
// last slash or backslash. "D:ROUTE.EXE" has no separator, so it keeps the drive "D:" and an empty
// directory.
TEST_F(StartupTest, ProgramLocationSplitsDriveAndDirectory) {
  struct Case {
    const char *path, *drive, *dir;
  } cases[] = {
      {"C:\\TOOLS\\ROUTE.EXE", "C:", "\\TOOLS\\"},
      {"/x/build/drive/wayline/wayline", "", "/x/build/drive/wayline/"},
      {"ROUTE.EXE", "", ""},
      {"D:ROUTE.EXE", "D:", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    set_program_location(c.path);
    EXPECT_STREQ(program.program_drive, c.drive) << c.path;
    EXPECT_STREQ(program.program_dir, c.dir) << c.path;
  }
}

TEST_F(StartupTest, ProgramLocationKeepsADeepDirectoryWhole) {
  // An installed copy deep in the host's file system still finds its files.
  std::string directory = "/";
  while (directory.size() < 1000) directory += "install-directory/";
  // The loop stops at 1 + 56 * 18 = 1009 characters, and this makes 1017. copy_text cuts what does
  // not fit, so program_dir must hold at least 1018 bytes with the terminator.
  directory += "wayline/";
  set_program_location(directory + "wayline");
  EXPECT_EQ(std::string(program.program_dir), directory);
}

TEST_F(StartupTest, ConfigurationFillsTheProgramState) {
  ConfigSettings settings = sample_settings();
  // A negative value shows that the word is read back as signed.
  settings.route_type_setting = -3;
  settings.beep_pitch = 440;
  settings.beep_length = 120;
  write_config(config_bytes(settings));
  read_configuration();
  EXPECT_EQ(program.edition, 2);
  EXPECT_EQ(program.route_type_setting, -3);
  EXPECT_EQ(program.colours.normal, 7);
  EXPECT_EQ(program.colours.highlight, 14);
  EXPECT_EQ(program.colours.highlight_back, 1);
  EXPECT_EQ(program.colours.frame, 11);
  EXPECT_EQ(program.screen_back, 1);
  EXPECT_EQ(program.title_fore, 15);
  EXPECT_EQ(program.logo_back, 4);
  EXPECT_EQ(program.message_fore, 12);
  // The emphasis is stored times 16: 8 becomes 128.
  EXPECT_EQ(program.emphasis, 128);
  EXPECT_EQ(program.beep_pitch, 440);
  EXPECT_EQ(program.beep_length, 120);
}

// Only a choice above 0 selects LPT1; 0 and -1 both give "printer".
TEST_F(StartupTest, PrinterChoiceAndEmphasis) {
  struct Case {
    int16_t printer_choice, emphasis;
    const char* printer_name;
    int16_t stored_emphasis;
  } cases[] = {{1, 8, "LPT1", 128}, {0, 0, "printer", 0}, {-1, 1, "printer", 16}, {300, 0, "LPT1", 0}};
  for (const Case& c : cases) {
    ConfigSettings settings = sample_settings();
    settings.printer_choice = c.printer_choice;
    settings.emphasis = c.emphasis;
    write_config(config_bytes(settings));
    read_configuration();
    EXPECT_STREQ(program.printer_name, c.printer_name) << c.printer_choice;
    EXPECT_EQ(program.emphasis, c.stored_emphasis) << c.emphasis;
  }
}

TEST_F(StartupTest, ConfigurationOfTheWrongLengthIsFatalError4) {
  program.batch_mode = 1;
  // Fresh doubles in each round keep the captured output to that round's text. The length is
  // tested before decoding, so the bytes themselves do not matter.
  for (size_t length : {31u, 33u, 1u}) {
    platform::use_test_doubles();
    write_config(std::string(length, '\x01'));
    EXPECT_THROW(read_configuration(), platform::ProgramExit);
    EXPECT_EQ(captured_output(), "\nERROR 4" + kClosing) << length;
  }
}

// The edition is checked before anything is copied into ProgramState, so a refused file changes no
// setting there.
TEST_F(StartupTest, AnEditionOtherThanOneOrTwoIsFatalError4) {
  program.batch_mode = 1;
  for (int16_t edition : {int16_t{3}, int16_t{0}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
    platform::use_test_doubles();
    ConfigSettings settings = sample_settings();
    settings.edition = edition;
    write_config(config_bytes(settings));
    EXPECT_THROW(read_configuration(), platform::ProgramExit) << edition;
    EXPECT_EQ(captured_output(), "\nERROR 4" + kClosing) << edition;
  }
  for (int16_t edition : {int16_t{1}, int16_t{2}}) {
    ConfigSettings settings = sample_settings();
    settings.edition = edition;
    write_config(config_bytes(settings));
    EXPECT_NO_THROW(read_configuration());
    EXPECT_EQ(program.edition, edition);
  }
}

// The cap works from above only: 3001 is the first length cut to 3000, while -5 passes unchanged
// and is left to beep(), which stays silent for it when a pitch is set.
TEST_F(StartupTest, ALongBeepIsCappedAtAFewSeconds) {
  struct Case {
    int16_t length, stored;
  } cases[] = {{32767, kMaxBeepLength}, {3001, kMaxBeepLength}, {kMaxBeepLength, kMaxBeepLength},
               {200, 200}, {0, 0}, {-5, -5}};
  for (const Case& c : cases) {
    ConfigSettings settings = sample_settings();
    settings.beep_pitch = 440;
    settings.beep_length = c.length;
    write_config(config_bytes(settings));
    read_configuration();
    EXPECT_EQ(program.beep_length, c.stored) << c.length;
  }
}

// Two words make a batch job, and batch_mode is set before the configuration is read. The file is
// one byte short of 32, so fatal error 4 gives status 10 + 4 = 14.
TEST_F(StartupTest, BatchJobWithABrokenConfigurationNeitherClearsNorWaits) {
  write_config(std::string(31, '\0'));
  leave_stale_scratch_files();
  EXPECT_EQ(run({"p", "job"}), 14);   // no key was scripted: it did not wait
  EXPECT_EQ(captured_output(), "\nERROR 4" + kClosing);
  EXPECT_EQ(platform::screen_char(0, 0), '\0');   // the screen was never touched
  EXPECT_FALSE(any_scratch_file());
}

// A third word still means a batch job. "Execution Terminated" appears twice because the text of
// error 2 has it and the closing text repeats it.
TEST_F(StartupTest, BatchJobWithoutAConfigurationIsFatalError2) {
  EXPECT_EQ(run({"s", "job", "ignored"}), 12);
  EXPECT_EQ(captured_output(), "\nSystem File Missing\nExecution Terminated" + kClosing);
}

TEST_F(StartupTest, FifosLeftAtTheScratchNamesAreDeletedAtTheEnd) {
  write_config(config_bytes(sample_settings()));
  // Opening a FIFO for reading can block until a writer comes, so these names have to be removed
  // without being read.
  for (const char* name : {"wayline.rep", "wayline.srp", "printer"})
    ASSERT_EQ(::mkfifo((work + "/" + name).c_str(), 0644), 0) << name;
  run({"s", "job"});   // the job itself ends with a fatal error: no data set here
  EXPECT_FALSE(any_scratch_file());
}

TEST_F(StartupTest, InteractiveStartWithABrokenConfigurationClearsAndWaits) {
  write_config(std::string(31, '\0'));
  platform::script_keys("x");
  EXPECT_EQ(run({}), 14);
  // The cursor is set to row 10 and the text begins with a newline, so the code's own line lands
  // on row 11 and the closing text on rows 13 and 14.
  EXPECT_EQ(platform::screen_text(11, 0, 7), "ERROR 4");
  EXPECT_EQ(platform::screen_text(14, 0, 20), "Execution Terminated");
  // The wait only looks for a key; it does not consume it.
  EXPECT_EQ(platform::pending_keys(), "x");
  // The whole screen was blanked grey on black first.
  EXPECT_EQ(platform::screen_attr(0, 0), 0x07);
  EXPECT_EQ(platform::screen_attr(24, 79), 0x07);
}

TEST_F(StartupTest, BatchJobEndsWithoutTheClosingLine) {
  write_config(config_bytes(sample_settings()));
  leave_stale_scratch_files();
  // The configuration is good, so the run gets past it and ends with fatal error 2, status 10 + 2.
  // end_fatally deletes the scratch files on this path, not end_program.
  EXPECT_EQ(run({"s", "job"}), 12);   // the fixture has no network files
  EXPECT_EQ(captured_output().find("Wayline Operation Concluded"), std::string::npos);
  EXPECT_FALSE(any_scratch_file());
  EXPECT_EQ(program.batch_mode, 1);
}

TEST_F(StartupTest, InteractiveEndClearsTheScreenAndWritesTheClosingLine) {
  leave_stale_scratch_files();
  // A cursor away from the corner shows that end_program moves it home before writing.
  platform::bios_set_cursor(12, 40);
  try {
    end_program(true);
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
  EXPECT_EQ(captured_output(), "Wayline Operation Concluded\n");
  // The line has 27 characters; the 28th cell must be a blank left by the clearing.
  EXPECT_EQ(platform::screen_text(0, 0, 28), "Wayline Operation Concluded ");
  EXPECT_EQ(platform::screen_attr(0, 0), 0x07);
  EXPECT_EQ(platform::screen_attr(24, 79), 0x07);
  EXPECT_FALSE(any_scratch_file());
}

// The place files opened at start-up are checked against a network that is
// loaded already: junction names of another network are a damaged
// installation (the program loads its network later, and checks it then).
TEST(StartupPlaceFiles, AreCheckedAgainstANetworkLoadedBeforeThem) {
  struct Case {
    const char* what;
    std::string junctions;   // geocode.nid; empty: as the tree wrote it
    int status;              // -1: the start-up goes on
  } cases[] = {
      {"junction names of this network", "", -1},
      {"junction names of another network", std::string(3 * 15, ' '), 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureTree tree;
    install_fixture_tree(tree, "edge a b 1 1 PA 0\nplace 15201 PITTSBURGH PA a 0\n");
    // Closing the place files makes open_run_files open them again and meet the junction names
    // rewritten below.
    close_place_files();   // the network stays loaded
    program.batch_mode = 1;   // a fatal error does not wait for a key
    if (!c.junctions.empty()) write_whole_file(tree.file("geocode.nid"), c.junctions);
    // Stays -1 when open_run_files returns normally; a refused installation gives 10 + 9 = 19.
    int status = -1;
    try {
      open_run_files();
    } catch (const platform::ProgramExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
