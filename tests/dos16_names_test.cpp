// The DOS host's rules for bulletin names, which are plain functions and
// run here as well as on DOS.
#include <gtest/gtest.h>

#include <string>

#include "dos/dos16/names.h"

namespace {

// A name that cannot be made is reported but does not end the test: gtest's ASSERT macros need a
// function that returns void.
DosName Name(const std::string& text) {
  DosName name;
  EXPECT_FALSE(MakeDosName(text, name).Failed()) << text;
  return name;
}

TEST(DosBulletinName, TwoDotsOrAWildcardCannotBeCreated) {
  struct Row {
    const char* name;
    HostNameKind kind;
  };
  constexpr HostNameKind File = HostNameKind::Ordinary;
  constexpr HostNameKind Invalid = HostNameKind::Invalid;
  // Two dots or a wildcard spoil a directory's name as they do the file's: A.B.C fails just as
  // BULL1..cbs does. A device comes before that rule: nul.txt.cbs has two dots and is still
  // Device.
  for (const Row& row : {
           Row{"M:\\FILES\\BULL1", File}, Row{"M:\\FILES\\BULL1.CBS", File},
           Row{"M:\\FILES\\BULLETIN99.CBS", File},  // DOS cuts it to 8.3
           Row{"M:\\FILES\\BULL1.BUL.cbs", Invalid}, Row{"M:\\FILES\\BULL1..cbs", Invalid},
           Row{"M:\\FILES\\BULL*", Invalid}, Row{"M:\\FILES\\BULL?.cbs", Invalid}, Row{"M:\\F*\\BULL1", Invalid},
           Row{"M:\\A.B.C\\BULL1", Invalid}, Row{"..\\FILES\\BULL1.cbs", File},  // "." and ".." are directories
           Row{"M:\\.\\FILES/BULL1", File},
           Row{"M:\\FILES\\nul.txt.cbs", HostNameKind::Device},  // DOS looks no further than NUL
       })
    EXPECT_EQ(ClassifyDosBulletinName(Name(row.name)), row.kind) << row.name;
}

TEST(DosBulletinName, DevicesByTheirLastPartBeforeTheDot) {
  for (const char* device : {"NUL", "con", "M:\\FILES\\Prn", "M:AUX.TXT", "COM1", "com9.cbs", "LPT1", "M:\\X/lpt3.x.y"})
    EXPECT_EQ(ClassifyDosBulletinName(Name(device)), HostNameKind::Device) << device;
  // A port needs exactly one digit from 1 to 9, and neither a directory nor an extension called
  // NUL makes a device.
  for (const char* file : {"NULL", "NU", "COM0", "COM10", "LPT", "COMA", "M:\\NUL\\BULL1", "BULL1.NUL", "CON1"})
    EXPECT_EQ(ClassifyDosBulletinName(Name(file)), HostNameKind::Ordinary) << file;
  DosName device;
  // Everything from the first dot of the last part goes; the path and the letters' case stay.
  MakeDeviceName(Name("M:\\FILES\\nul.txt.cbs"), device);
  EXPECT_EQ(std::string(device.View()), "M:\\FILES\\nul");
}

TEST(DosBulletinName, TemporaryNamesComeFromTheBulletinsOwn) {
  struct Row {
    const char* name;
    char state;
    const char* temporary;
  };
  // The state letter ends the extension, and a C before it marks a .cbs name: BULL7 and BULL7.cbs
  // become BULL7.$W and BULL7.$CW while being written, so the two do not share a temporary file. A
  // lone dot at the end counts as no extension.
  for (const Row& row : {
           Row{"M:\\FILES\\BULL7", BeingWritten, "M:\\FILES\\BULL7.$W"},
           Row{"M:\\FILES\\BULL7", Complete, "M:\\FILES\\BULL7.$R"},
           Row{"M:\\FILES\\BULL7.cbs", BeingWritten, "M:\\FILES\\BULL7.$CW"},
           Row{"M:\\FILES\\BULL7.cbs", Complete, "M:\\FILES\\BULL7.$CR"},
           Row{"M:\\FILES\\BULL7.cbs", '1', "M:\\FILES\\BULL7.$C1"},  // an earlier version's
           Row{"M:\\A.B\\BULL7", BeingWritten, "M:\\A.B\\BULL7.$W"},  // a directory's dot is not the name's
           Row{"BULL7.", Complete, "BULL7.$R"},
       }) {
    TemporaryName temporary;
    MakeTemporaryName(Name(row.name), row.state, temporary);
    EXPECT_STREQ(temporary.Zero(), row.temporary) << row.name;
  }
}

}  // namespace
