// The date built-ins under a fixed time zone (TZ=UTC, and TZ=JST-9 for a zone east of UTC): making date
// values, the validity tests, shifts on UTC fields, taking apart, spans, comparisons, texts, and dates
// that have no calendar fields.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Files/Function/Function_Misc.h"
#include "Files/Support/Support_Date.h"
#include "LibraryFixture.h"

namespace library {
namespace {

// The process's time zone and the runner's UTC setting both outlive a test, so the fixture fixes
// them before the body and restores the zone afterwards. Tests start with the setting at local
// time under TZ=UTC; those that must read UTC fields switch it with date_set_timezone.
class DateTest : public Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    const char* zone = std::getenv("TZ");
    // Copied at once, because the setenv calls that follow may invalidate the pointer getenv
    // returned. The separate flag tells an unset TZ from one set to nothing, which TearDown has to
    // restore differently.
    m_savedZone = zone != nullptr ? zone : "";
    m_hadZone = zone != nullptr;
    setenv("LC_ALL", "C", 1);  // the texts in the "C" locale's forms
    Zone("UTC");
    Date_SetUTC(false);
    Function_Date_Init();
  }
  void TearDown() override {
    Date_SetUTC(false);
    if (m_hadZone)
      setenv("TZ", m_savedZone.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps the zone it last read, so the restored variable takes effect through
    // this call.
    tzset();
    Library::TearDown();
  }
  // Static, so that the captureless lambdas given to FatalOutput can call it.
  static void Zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  static double Date(int year, int month, int day) { return Call("date_create_date", {year, month, day}).Real(); }
  static double Get(const char* name, double date) { return Call(name, {date}).Real(); }

 private:
  std::string m_savedZone;
  bool m_hadZone = false;
};

TEST_F(DateTest, ADateTimeTakenApartGivesItsFields) {
  Call("date_set_timezone", {1});
  double date = Call("date_create_datetime", {1970, 1, 2, 0, 0, 1}).Real();
  // Values count days, with 25569 standing for 1 January 1970. One day and one second is 86401
  // seconds, and making a date adds another half second, hence 86401.5.
  EXPECT_EQ(date, 86401.5 / 86400 + 25569);
  EXPECT_EQ(Get("date_get_second", date), 1);
  EXPECT_EQ(Get("date_get_day", date), 2);
  EXPECT_EQ(Get("date_get_month", date), 1);
  EXPECT_EQ(Get("date_get_year", date), 1970);
  EXPECT_EQ(Get("date_get_weekday", date), 5) << "a Friday";
  EXPECT_EQ(Date(1970, 1, 1), 0.5 / 86400 + 25569);
  // Month 13 of 2012 carries over into January 2013.
  EXPECT_EQ(Call("date_create_datetime", {2012, 13, 1, 0, 0, 0}).Real(), Date(2013, 1, 1)) << "fields normalised";
  EXPECT_EQ(Call("date_create_datetime", {2012.6, 1.9, 1.9, 0, 0, 0}).Real(), Date(2013, 1, 1))
      << "the year rounded, the rest truncated";
  // 1:30:00 is 5400 seconds plus the half second. A time alone carries no 25569 day offset.
  EXPECT_EQ(Call("date_create_time", {1, 30, 0}).Real(), 5400.5 / 86400);
}

// The shift works on UTC fields: in a zone east of UTC the local midnight of 29 February is the evening
// of the 28th, whose year later is 28 February 2013 (local 1 March 00:00).
TEST_F(DateTest, AYearAfterTheTwentyNinthOfFebruaryInBothZones) {
  Call("date_set_timezone", {1});
  // 29 February 2013 does not exist, so the shifted fields carry over to 1 March, which is day
  // 25569 + 15765 = 41334.
  double utc = Call("date_inc_year", {Date(2012, 2, 29), 1}).Real();
  EXPECT_EQ(Get("date_date_of", utc), 41334) << "1 March 2013";
  EXPECT_EQ(Get("date_get_month", utc), 3);
  EXPECT_EQ(Get("date_get_day", utc), 1);

  Zone("JST-9");
  Call("date_set_timezone", {0});
  double local = Call("date_inc_year", {Date(2012, 2, 29), 1}).Real();
  // date_date_of cuts the number itself, so it names the UTC day whatever the setting, while the
  // getters below convert to local fields first.
  EXPECT_EQ(Get("date_date_of", local), 41333) << "28 February 2013, 15:00 UTC";
  EXPECT_EQ(Get("date_get_month", local), 3);
  EXPECT_EQ(Get("date_get_day", local), 1);
  EXPECT_EQ(Get("date_get_hour", local), 0);
  // The same number is read again: switching the setting changes how a value is taken apart, not
  // the value.
  Call("date_set_timezone", {1});
  EXPECT_EQ(Get("date_get_day", local), 28);
  EXPECT_EQ(Get("date_get_hour", local), 15);
}

// From 31 January 2012, 1.9 days truncate to 1 and give 1 February, and -1.9 gives the 30th. The
// other amounts round with halves going to the even number, so 1.5 and 2.5 hours both become 2,
// and 0.6 weeks becomes one. A month later would be 31 February, which in a leap year carries over
// to 2 March. The year shift shows that a shift may land before 1970, although making such a date
// is fatal.
TEST_F(DateTest, ShiftsRoundTheirAmountsExceptDays) {
  Call("date_set_timezone", {1});
  double d = Date(2012, 1, 31);
  struct Shift {
    const char* name;
    double amount;
    const char* getter;
    double expected;
  };
  const Shift shifts[] = {
      {"date_inc_day", 1.9, "date_get_day", 1},    {"date_inc_day", -1.9, "date_get_day", 30},
      {"date_inc_hour", 1.5, "date_get_hour", 2},  {"date_inc_hour", 2.5, "date_get_hour", 2},
      {"date_inc_minute", 90, "date_get_hour", 1}, {"date_inc_second", 61, "date_get_minute", 1},
      {"date_inc_week", 0.6, "date_get_day", 7},   {"date_inc_month", 1, "date_get_day", 2},
      {"date_inc_month", 1, "date_get_month", 3},  {"date_inc_year", -43, "date_get_year", 1969},
  };
  for (const Shift& s : shifts)
    EXPECT_EQ(Get(s.getter, Call(s.name, {d, s.amount}).Real()), s.expected) << s.name << " " << s.amount;
}

TEST_F(DateTest, CountsWithinTheYear) {
  Call("date_set_timezone", {1});
  // Weeks count from 0 in steps of seven days from 1 January, whatever the weekday: the 7th is
  // still in week 0 and the 8th starts week 1. Days of the year count from 1.
  EXPECT_EQ(Get("date_get_week", Date(2013, 1, 7)), 0);
  EXPECT_EQ(Get("date_get_week", Date(2013, 1, 8)), 1);
  EXPECT_EQ(Get("date_get_day_of_year", Date(2013, 1, 1)), 1);
  EXPECT_EQ(Get("date_get_day_of_year", Date(2012, 12, 31)), 366);
  double morning = Call("date_create_datetime", {2013, 1, 1, 5, 30, 7}).Real();
  EXPECT_EQ(Get("date_get_hour_of_year", morning), 5);
  // 5 * 60 + 30 = 330 minutes, and 330 * 60 + 7 = 19807 seconds on the next line.
  EXPECT_EQ(Get("date_get_minute_of_year", morning), 330);
  EXPECT_EQ(Get("date_get_second_of_year", morning), 19807);
  EXPECT_EQ(Get("date_get_second_of_year", Call("date_create_datetime", {2013, 2, 1, 0, 0, 0}).Real()), 31 * 86400);
  EXPECT_EQ(Get("date_days_in_month", Date(2012, 2, 10)), 29);
  // 2100 divides by 100 but not by 400, so it is no leap year; 2000, further down, is one.
  EXPECT_EQ(Get("date_days_in_month", Date(2100, 2, 10)), 28);
  EXPECT_EQ(Get("date_days_in_month", Date(2013, 4, 10)), 30);
  EXPECT_EQ(Get("date_days_in_year", Date(2000, 6, 1)), 366);
  EXPECT_EQ(Get("date_days_in_year", Date(2013, 6, 1)), 365);
  EXPECT_EQ(Get("date_leap_year", Date(2100, 6, 1)), 0);
  EXPECT_EQ(Get("date_leap_year", Date(2012, 6, 1)), 1);
}

// Spans are absolute differences, so the order of the arguments does not matter. A year is taken
// as 365.25 days and a month as a twelfth of that, and fractions are kept, as in the 1.5 days.
// Comparisons give the sign of first against second: 40000.9 and 40000.1 share a date but differ
// in time. date_time_of cuts toward zero, so -1.25 leaves -0.25.
TEST_F(DateTest, SpansAndComparisons) {
  Expect({
      {"date_year_span", {40000, 40365.25}, 1},
      {"date_month_span", {40365.25, 40000}, 12},
      {"date_week_span", {0, 7}, 1},
      {"date_day_span", {3, 1.5}, 1.5},
      {"date_hour_span", {0, 0.5}, 12},
      {"date_minute_span", {1, 0}, 1440},
      {"date_second_span", {0, 0.25}, 21600},
      {"date_compare_date", {40000.9, 40000.1}, 0},
      {"date_compare_time", {40000.9, 40000.1}, 1},
      {"date_compare_datetime", {1, 2}, -1},
      {"date_compare_datetime", {2, 1}, 1},
      {"date_compare_datetime", {2, 2}, 0},
      {"date_date_of", {40000.75}, 40000},
      {"date_time_of", {40000.75}, 0.75},
      {"date_time_of", {-1.25}, -0.25},
  });
}

// Unlike the creating calls, these neither round nor normalise: 2012.5 and month 13 are refused. A
// string or a missing argument also answers 0 instead of ending the game.
TEST_F(DateTest, ValidityTestsTakeExactlyTheirWholeNumbers) {
  Expect({
      {"date_valid_date", {2013, 2, 29}, 0},
      {"date_valid_date", {2012, 2, 29}, 1},
      {"date_valid_date", {1969, 12, 31}, 0},
      {"date_valid_date", {2012, 13, 1}, 0},
      {"date_valid_date", {2012, 4, 31}, 0},
      {"date_valid_date", {"2012", 2, 29}, 0},
      {"date_valid_date", {2012.5, 2, 29}, 0},
      {"date_valid_date", {2012, 2}, 0},
      {"date_valid_time", {23, 59, 59}, 1},
      {"date_valid_time", {24, 0, 0}, 0},
      {"date_valid_time", {-1, 0, 0}, 0},
      {"date_valid_datetime", {2012, 2, 29, 23, 59, 59}, 1},
      {"date_valid_datetime", {2012, 2, 29, 23, 59, 60}, 0},
      {"date_valid_datetime", {2012, 2, 30, 0, 0, 0}, 0},
  });
}

// 1 means UTC and 0 local time. The argument is reduced to a whole number first, so 0.4 switches
// to local time, and a nonzero result such as -1 reads back as 1.
TEST_F(DateTest, TheZoneSetting) {
  Expect({
      {"date_get_timezone", {}, 0},
      {"date_set_timezone", {1}, 0},
      {"date_get_timezone", {}, 1},
      {"date_set_timezone", {0.4}, 0},
      {"date_get_timezone", {}, 0},
      {"date_set_timezone", {-1}, 0},
      {"date_get_timezone", {}, 1},
  });
  // The current_* variables read the current time in the setting's zone.
  Zone("JST-9");
  // The last row above left UTC on, so the zone has no effect until the setting is cleared. In TZ
  // notation the sign is reversed: JST-9 lies nine hours east.
  EXPECT_EQ(Date_CurrentTime().tm_gmtoff, 0);
  Call("date_set_timezone", {0});
  EXPECT_EQ(Date_CurrentTime().tm_gmtoff, 9 * 3600);
}

TEST_F(DateTest, TheCurrentMoment) {
  double now = Call("date_current_datetime", {}).Real();
  // The date and the time calls both give the whole current moment, day and time together. Two
  // seconds of tolerance cover the clock moving on between calls and the half second.
  EXPECT_NEAR(Call("date_current_date", {}).Real(), now, 2.0 / 86400);
  EXPECT_NEAR(Call("date_current_time", {}).Real(), now, 2.0 / 86400);
  EXPECT_NEAR(now, static_cast<double>(std::time(nullptr)) / 86400 + 25569, 2.0 / 86400);
  EXPECT_EQ(Get("date_is_today", now), 1);
  EXPECT_EQ(Get("date_is_today", now - 1), 0);
  // A day 365 days away can share today's month and day, so the year has to count as well.
  EXPECT_EQ(Get("date_is_today", now + 365), 0);
}

TEST_F(DateTest, DatesWithoutCalendarFields) {
  double nan = std::nan("");
  EXPECT_EQ(Get("date_get_year", nan), 0);
  EXPECT_EQ(Get("date_get_year", 1e300), 0);
  EXPECT_EQ(Get("date_is_today", nan), 0);
  EXPECT_EQ(Get("date_date_of", nan), 0);
  EXPECT_TRUE(std::isnan(Call("date_inc_day", {nan, 1}).Real())) << "a shift gives it back unchanged";
  EXPECT_EQ(Call("date_inc_day", {1e300, 1}).Real(), 1e300);
  // The resulting year cannot be represented, so the date comes back as it was.
  EXPECT_EQ(Call("date_inc_year", {Date(2012, 1, 1), 2147483647}).Real(), Date(2012, 1, 1));
  EXPECT_EQ(Call("date_datetime_string", {nan}).Text(), "invalid time");
  EXPECT_EQ(Call("date_time_string", {1e300}).Text(), "invalid time");
}

// Moments before 1970 and values close to 1970 convert like all others once made.
TEST_F(DateTest, MomentsAroundNineteenSeventy) {
  Call("date_set_timezone", {1});
  // 0.00005 of a day is 4.32 seconds, read as second 4. The same distance below 25569 falls in
  // 1969.
  EXPECT_EQ(Get("date_get_year", 25569.00005), 1970);
  EXPECT_EQ(Get("date_get_second", 25569.00005), 4);
  EXPECT_EQ(Get("date_get_year", 25568.99995), 1969);
  EXPECT_EQ(Get("date_get_hour", 25568.5), 12);
  EXPECT_EQ(Get("date_get_day", Call("date_inc_day", {25568.5, -1}).Real()), 30);
  EXPECT_EQ(Call("date_date_string", {25568.5}).Text(), "12/31/69");
}

// The expected forms rely on the C locale chosen in SetUp, and the hour on the UTC setting.
TEST_F(DateTest, TextsInTheLocalesForms) {
  Call("date_set_timezone", {1});
  double date = Call("date_create_datetime", {2012, 2, 29, 13, 5, 9}).Real();
  Expect({
      {"date_datetime_string", {date}, "Wed Feb 29 13:05:09 2012"},
      {"date_date_string", {date}, "02/29/12"},
      {"date_time_string", {date}, "13:05:09"},
  });
}

// Creation checks the converted moment, not the year passed in, so a 1970 date can fail too. The
// last case is a different error: a span given a string is fatal, where the validity tests would
// answer 0.
TEST_F(DateTest, MakingADateBefore1970IsFatal) {
  const char* message = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
  EXPECT_NE(FatalOutput([] { Call("date_create_date", {1969, 12, 31}); }).find(message), std::string::npos);
  // Local midnight of 1 January 1970 east of UTC is still 1969 in UTC.
  EXPECT_NE(FatalOutput([] {
              Zone("JST-9");
              Call("date_create_date", {1970, 1, 1});
            }).find(message),
            std::string::npos);
  EXPECT_NE(FatalOutput([] { Call("date_create_datetime", {1800, 1, 1, 0, 0, 0}); }).find(message), std::string::npos);
  std::string span = FatalOutput([] { Call("date_day_span", {"a", 1}); });
  EXPECT_NE(span.find("date_day_span argument 1 incorrect type expecting a Number"), std::string::npos) << span;
}

}  // namespace
}  // namespace library
