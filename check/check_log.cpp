/*
 * Judges whether a run could chart the time log: that today's date fits the log's packed form,
 * that the log holds enough records, and that their dates fall in the days before today. CheckLog
 * loads the records in order, and NoteRecordDate reads the one just loaded from CurrentLogRecord
 * and adds it to the text lines, the counts and the newest dates. The reports come after the loop,
 * when the counts are final. The lines and newest dates are kept at file level and started afresh
 * by CheckLog, so two calls do not mix.
 */
#include "check/check_log.h"

#include "check/findings.h"
#include "usage/aggregate.h"
#include "usage/calendar.h"
#include "usage/time_log.h"

// Counts records, not distinct dates, and stays 0 when today is not known.
std::int16_t DaysInWindow = 0;
SystemDate NewestCharted;

namespace {
// The newest real date of the records read, in the window or not, even one after today;
// NewestCharted takes dates in the window alone. It means something once NewestKnown is true.
SystemDate NewestDate;
bool NewestKnown = false;
}  // namespace

namespace {

// The dates line of records 0 to 13, and the impossible ones.
ShortString<255> DatesLine;
// Holds the first six impossible records at most, as in "3 (1999-02-30), 5 (1999-00-10)".
ShortString<255> ImpossibleLine;

ShortString<12> FieldsText(const SystemDate& date) { return DateText(date.year, date.month, date.day); }

// Real dates compare as their fields do, year first.
std::uint32_t DateKey(const SystemDate& date) {
  // The day needs 5 bits and the month 4, so the year starts at bit 9 and the fields cannot
  // overlap. 1999-12-31 gives 1023903 and 2000-01-01 gives 1024033, so the later date has the
  // larger key.
  return static_cast<std::uint32_t>(date.year) << 9U | static_cast<std::uint32_t>(date.month) << 5U | date.day;
}

bool Later(const SystemDate& a, const SystemDate& b) { return DateKey(a) > DateKey(b); }

}  // namespace

bool CheckToday(SystemDate& today) {
  // today is filled even when the result is false, but it must then not be used as a known date.
  today = ReadSystemDate();
  DosDate packed = 0;
  // The packed value is thrown away; the call is made to learn whether the date can be packed.
  if (!PackDosDate(today, packed)) {
    AddFinding(
        Severity::Critical,
        "today's date, as this system gives it, is \1, outside 1980 to 2107, which the log's dates cannot hold: a run stops with Runtime error 201; set the system's date",
        FieldsText(today).View());
    return false;
  }
  AddFinding(Severity::Ok, "today is \1 as this system gives it", FieldsText(today).View());
  return true;
}

namespace {

// What the records' dates showed: the impossible ones, and those dated
// after today (how many, the first and the last).
struct LogDates {
  std::int16_t read = 0;
  std::int16_t impossible = 0;
  std::int16_t later = 0;
  std::int16_t firstLater = 0;
  std::int16_t lastLater = 0;
};

void CheckLogSize(std::uint32_t size) {
  // With 10000 bytes there are 13 whole records and 575 bytes over, so both the critical finding
  // and the one on the partial record are told. Fourteen records need 10150 bytes.
  const std::uint32_t records = size / LogRecordSize;
  const std::uint32_t rest = size % LogRecordSize;
  if (records < static_cast<std::uint32_t>(RecordsRead))
    AddFinding(
        Severity::Critical,
        "tmlogger.xbs holds \1 day records of 725 bytes; a run reads records 0 to 13, so it needs 14, and stops with Runtime error 100: let the board log until it holds 14",
        DecimalText(static_cast<std::int32_t>(records)).View());
  else
    AddFinding(Severity::Ok, "tmlogger.xbs holds \1 day records of 725 bytes; a run reads records 0 to 13",
               DecimalText(static_cast<std::int32_t>(records)).View());
  if (rest != 0)
    AddFinding(Severity::Ok, "tmlogger.xbs ends in \1 bytes of a partial record, which no run reads",
               DecimalText(static_cast<std::int32_t>(rest)).View());
}

// One record's date into the dates line, the window's count and dates.
void NoteRecordDate(std::int16_t index, bool todayKnown, const SystemDate& today, LogDates& dates) {
  SystemDate date;
  // CurrentLogRecord must hold the record of this index, so the load comes directly before this
  // call.
  const bool real = UnpackDosDate(CurrentLogRecord.date, date);
  DatesLine.Append(' ');
  DatesLine.Append(FieldsText(date).View());
  if (!real) {
    // The question mark flags the impossible date in the dates line. The return below keeps such a
    // record out of the newest dates, the window and the count of later ones.
    DatesLine.Append('?');
    // The count runs on past six while the list stops there, so the wording can still tell one
    // from many.
    if (++dates.impossible <= 6) {
      ImpossibleLine.Append(dates.impossible == 1 ? "" : ", ");
      ImpossibleLine.Append(DecimalText(index).View());
      ImpossibleLine.Append(" (");
      ImpossibleLine.Append(FieldsText(date).View());
      ImpossibleLine.Append(")");
    }
    return;
  }
  // The flag is tested first because CheckLog resets it and not NewestDate, which may still hold a
  // date of an earlier call.
  if (!NewestKnown || Later(date, NewestDate)) NewestDate = date;
  NewestKnown = true;
  if (todayKnown && DateInWindow(CurrentLogRecord.date, today)) {
    // The first record in the window is taken without a comparison, so this must come before the
    // count goes up.
    if (DaysInWindow == 0 || Later(date, NewestCharted)) NewestCharted = date;
    ++DaysInWindow;
  }
  if (todayKnown && Later(date, today)) {
    // Records come in rising index, so the first one met is the lowest and lastLater ends as the
    // highest.
    if (dates.later++ == 0) dates.firstLater = index;
    dates.lastLater = index;
  }
}

void ReportDates(const LogDates& dates) {
  // The line goes in as text for a placeholder, since a pattern has to be a string ended by a zero
  // byte.
  AddFinding(Severity::Ok, "\1", DatesLine.View());
  if (dates.impossible > 0)
    AddFinding(
        Severity::Warning, "tmlogger.xbs: record\1\2\3; a run never counts them", dates.impossible == 1 ? " " : "s ",
        ImpossibleLine.View(),
        dates.impossible == 1 ? " holds a date that is no calendar day" : " hold dates that are no calendar days");
  // With more than one, the count is held against the span to see whether the records are
  // neighbours. Records 3, 4 and 5 give 3 = 5 - 3 + 1 and are told as "3 to 5"; records 3 and 5
  // give 2 against 3 and are told as two between them.
  if (dates.later == 1)
    AddFinding(Severity::Warning,
               "tmlogger.xbs: record \1 is dated after today: is the system's date, or the board's, wrong?",
               DecimalText(dates.firstLater).View());
  else if (dates.later > 1)
    AddFinding(
        Severity::Warning,
        dates.later == dates.lastLater - dates.firstLater + 1
            ? "tmlogger.xbs: records \2 to \3 are dated after today: is the system's date, or the board's, wrong?"
            : "tmlogger.xbs: \1 records, between records \2 and \3, are dated after today: is the system's date, or the board's, wrong?",
        DecimalText(dates.later).View(), DecimalText(dates.firstLater).View(), DecimalText(dates.lastLater).View());
}

void ReportWindow(const SystemDate& today) {
  // The window ends yesterday: today is left out, and the two ends with the days between make
  // WindowDays days.
  const SystemDate first = DaysBefore(today, WindowDays);
  const SystemDate last = DaysBefore(today, 1);
  ShortString<40> window(FieldsText(first).View());
  window.Append(" to ");
  window.Append(FieldsText(last).View());
  ShortString<40> newest(", the newest record is of ");
  // When no record read had a real date, NewestDate means nothing and the words stand in its
  // place.
  newest.Append(NewestKnown ? FieldsText(NewestDate).View() : std::string_view("no real day"));
  if (DaysInWindow == 0)
    AddFinding(
        Severity::Critical,
        "no record of records 0 to 13 is dated in the window \1\2: a run says \"0 days found.\" and writes no bulletin; is the board still logging, and is this the board's log?",
        window.View(), newest.View());
  else if (DaysInWindow < WindowDays)
    AddFinding(
        Severity::Warning,
        "only \1 of records 0 to 13 are dated in the window \2\3: the chart averages fewer days than the 13 of a full log, under its title \"14 day average\"",
        DecimalText(DaysInWindow).View(), window.View(), newest.View());
  else
    AddFinding(Severity::Ok, "\1 of records 0 to 13 are dated in the window \2\3", DecimalText(DaysInWindow).View(),
               window.View(), newest.View());
}

}  // namespace

void CheckLog(std::string_view baseDirectory, bool sizeKnown, std::uint32_t size, bool todayKnown,
              const SystemDate& today) {
  DaysInWindow = 0;
  NewestKnown = false;
  NewestCharted = {};
  // The size is judged first, as the loop below relies on a short log having been told already.
  if (sizeKnown) CheckLogSize(size);
  DatesLine.Assign("records 0 to 13 are dated");
  ImpossibleLine.Clear();
  LogDates dates;
  for (std::int16_t index = 0; index < RecordsRead; ++index) {
    const char* location = "";
    const DosError error = LoadLogRecord(baseDirectory, index, location);
    if (error.Failed()) {
      // With the size known, a disk read error adds nothing here, as CheckLogSize tells of a log
      // too short. Other errors, and a read error with the size unknown, are told with the place a
      // run would stop.
      if (error != DiskReadError || !sizeKnown)
        AddFinding(Severity::Critical,
                   "tmlogger.xbs: record \1 cannot be read: a run stops with Runtime error \2 at \3",
                   DecimalText(index).View(), RunErrorText(error.number).View(), location);
      // A run stops at this record too, so the ones after it are not tried. The dates of those
      // already read are still reported.
      break;
    }
    ++dates.read;
    NoteRecordDate(index, todayKnown, today, dates);
  }
  if (dates.read == 0) return;
  ReportDates(dates);
  // A count over part of the records would make the log look emptier than it is, so the window is
  // judged when all have been read and today is known.
  if (todayKnown && dates.read == RecordsRead) ReportWindow(today);
}
