// The date built-ins: thin bindings over the date values of the support layer. Arguments are read as reals
// without a kind check unless a built-in says otherwise; a date that has no calendar fields (NaN, or beyond
// the C library's range) gives 0 when taken apart and comes back unchanged from a shift.
#include <cmath>
#include <ctime>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Support/Support_Date.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// Making date values.
void F_DateCurrent(Result r, Args) { Function_ReturnReal(r, Date_Now()); }

void ReturnCreated(Result r, bool made, double date) {
  if (!made) {
    VM_Error("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return;
  }
  Function_ReturnReal(r, date);
}

void F_DateCreateDatetime(Result r, Args a) {
  int64_t year = a.Round(0);
  if (year < 1900) year = 1900;
  double date = 0;
  bool made = Date_Create(year, a.Trunc(1), a.Trunc(2), a.Trunc(3), a.Trunc(4), a.Trunc(5), &date);
  ReturnCreated(r, made, date);
}

void F_DateCreateDate(Result r, Args a) {
  double date = 0;
  bool made = Date_Create(a.Round(0), a.Round(1), a.Round(2), 0, 0, 0, &date);
  ReturnCreated(r, made, date);
}

// A time of day is the fraction of a day, as date_time_of and date_compare_time take it.
void F_DateCreateTime(Result r, Args a) {
  int64_t seconds = int64_t{a.Round(0)} * 3600 + int64_t{a.Round(1)} * 60 + a.Round(2);
  Function_ReturnReal(r, (static_cast<double>(seconds) + 0.5) / static_cast<double>(kSecondsPerDay));
}

// Validity tests: exactly `count` arguments, each a real holding a whole number, else 0.
bool WholeArguments(Args a, int32_t count, int64_t* values) {
  if (a.Count() != count) return false;
  for (int32_t i = 0; i < count; ++i) {
    double x = a.Real(i);
    if (!a.IsReal(i) || !std::isfinite(x) || std::trunc(x) != x) return false;
    values[i] = Real_TruncInt64(x);
  }
  return true;
}

bool ValidDate(int64_t year, int64_t month, int64_t day) {
  if (year < 1970 || month < 1 || month > 12) return false;
  return day >= 1 && day <= Date_DaysInMonth(year, static_cast<int32_t>(month));
}

bool ValidTime(int64_t hour, int64_t minute, int64_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

void F_DateValidDatetime(Result r, Args a) {
  int64_t v[6];
  Function_ReturnReal(r, WholeArguments(a, 6, v) && ValidDate(v[0], v[1], v[2]) && ValidTime(v[3], v[4], v[5]));
}

void F_DateValidDate(Result r, Args a) {
  int64_t v[3];
  Function_ReturnReal(r, WholeArguments(a, 3, v) && ValidDate(v[0], v[1], v[2]));
}

void F_DateValidTime(Result r, Args a) {
  int64_t v[3];
  Function_ReturnReal(r, WholeArguments(a, 3, v) && ValidTime(v[0], v[1], v[2]));
}

// Shifting.
template <DateField field>
void F_DateInc(Result r, Args a) {
  Function_ReturnReal(r, Date_Shift(a.Real(0), field, a.Round(1)));
}

void F_DateIncWeek(Result r, Args a) {
  Function_ReturnReal(r, Date_Shift(a.Real(0), DateField::Day, int64_t{a.Round(1)} * 7));
}
void F_DateIncDay(Result r, Args a) { Function_ReturnReal(r, Date_Shift(a.Real(0), DateField::Day, a.Trunc(1))); }

// Taking apart: each reads the date's fields, 0 when it has none.
using FieldReader = double (*)(const std::tm& fields);

template <FieldReader read>
void F_DateGet(Result r, Args a) {
  std::tm fields{};
  if (Date_Fields(a.Real(0), &fields)) Function_ReturnReal(r, read(fields));
}

int64_t YearOf(const std::tm& f) { return int64_t{f.tm_year} + 1900; }

double GetYear(const std::tm& f) { return static_cast<double>(YearOf(f)); }
double GetMonth(const std::tm& f) { return f.tm_mon + 1; }
double GetWeek(const std::tm& f) { return f.tm_yday / 7; }
double GetDay(const std::tm& f) { return f.tm_mday; }
double GetHour(const std::tm& f) { return f.tm_hour; }
double GetMinute(const std::tm& f) { return f.tm_min; }
double GetSecond(const std::tm& f) { return f.tm_sec; }
double GetWeekday(const std::tm& f) { return f.tm_wday; }
double GetDayOfYear(const std::tm& f) { return static_cast<double>(Date_SecondOfYear(f) / kSecondsPerDay + 1); }
double GetHourOfYear(const std::tm& f) { return static_cast<double>(Date_SecondOfYear(f) / 3600); }
double GetMinuteOfYear(const std::tm& f) { return static_cast<double>(Date_SecondOfYear(f) / 60); }
double GetSecondOfYear(const std::tm& f) { return static_cast<double>(Date_SecondOfYear(f)); }
double DaysInMonth(const std::tm& f) { return Date_DaysInMonth(YearOf(f), f.tm_mon + 1); }
double DaysInYear(const std::tm& f) { return Date_IsLeapYear(YearOf(f)) ? 366 : 365; }
double LeapYear(const std::tm& f) { return Date_IsLeapYear(YearOf(f)) ? 1 : 0; }

double IsToday(const std::tm& f) {
  std::tm now = Date_CurrentTime();
  return f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0;
}

void F_DateDateOf(Result r, Args a) {
  double x = a.Real(0);
  if (!std::isnan(x)) Function_ReturnReal(r, std::trunc(x));
}

void F_DateTimeOf(Result r, Args a) {
  double x = a.Real(0);
  if (std::isfinite(x)) Function_ReturnReal(r, x - std::trunc(x));
}

// Spans: the distance between the two dates in the unit, days times the unit's factor.
enum SpanUnit { kYears, kMonths, kWeeks, kHours, kMinutes, kSeconds };
constexpr double kSpanFactors[] = {1.0 / 365.25, 12.0 / 365.25, 1.0 / 7.0, 24.0, 1440.0, 86400.0};

template <SpanUnit unit>
void F_DateSpan(Result r, Args a) {
  Function_ReturnReal(r, std::fabs(a.Real(0) - a.Real(1)) * kSpanFactors[unit]);
}

// Reads both dates through the number check: another kind is the fatal "expecting a Number" error.
void F_DateDaySpan(Result r, Args a) {
  double first = a.Has(0) ? Code_Function_GetReal(a.Values(), 0) : 0.0;
  double second = a.Has(1) ? Code_Function_GetReal(a.Values(), 1) : 0.0;
  Function_ReturnReal(r, first > second ? first - second : second - first);
}

// Comparisons.
double Compare(double first, double second) { return first > second ? 1 : first == second ? 0 : -1; }

void F_DateCompareDatetime(Result r, Args a) { Function_ReturnReal(r, Compare(a.Real(0), a.Real(1))); }
void F_DateCompareDate(Result r, Args a) {
  Function_ReturnReal(r, Compare(std::trunc(a.Real(0)), std::trunc(a.Real(1))));
}

void F_DateCompareTime(Result r, Args a) {
  double first = a.Real(0), second = a.Real(1);
  Function_ReturnReal(r, Compare(first - std::trunc(first), second - std::trunc(second)));
}

// Texts in the user's locale.
template <const char* format>
void F_DateString(Result r, Args a) {
  Function_ReturnString(r, Date_Format(a.Real(0), format));
}

constexpr char kFormatDatetime[] = "%c";
constexpr char kFormatDate[] = "%x";
constexpr char kFormatTime[] = "%X";

// The setting: 0 local, anything that does not round to 0 UTC.
void F_DateSetTimezone(Result, Args a) { Date_SetUTC(a.Round(0) != 0); }
void F_DateGetTimezone(Result r, Args) { Function_ReturnReal(r, Date_IsUTC() ? 1 : 0); }

const BuiltInRegistration kDateBuiltIns[] = {
    {"date_current_datetime", Function_Bind<F_DateCurrent>, 0},
    {"date_current_date", Function_Bind<F_DateCurrent>, 0},
    {"date_current_time", Function_Bind<F_DateCurrent>, 0},
    {"date_create_datetime", Function_Bind<F_DateCreateDatetime>, 6},
    {"date_create_date", Function_Bind<F_DateCreateDate>, 3},
    {"date_create_time", Function_Bind<F_DateCreateTime>, 3},
    {"date_valid_datetime", Function_Bind<F_DateValidDatetime>, 6},
    {"date_valid_date", Function_Bind<F_DateValidDate>, 3},
    {"date_valid_time", Function_Bind<F_DateValidTime>, 3},
    {"date_inc_year", Function_Bind<F_DateInc<DateField::Year>>, 2},
    {"date_inc_month", Function_Bind<F_DateInc<DateField::Month>>, 2},
    {"date_inc_week", Function_Bind<F_DateIncWeek>, 2},
    {"date_inc_day", Function_Bind<F_DateIncDay>, 2},
    {"date_inc_hour", Function_Bind<F_DateInc<DateField::Hour>>, 2},
    {"date_inc_minute", Function_Bind<F_DateInc<DateField::Minute>>, 2},
    {"date_inc_second", Function_Bind<F_DateInc<DateField::Second>>, 2},
    {"date_get_year", Function_Bind<F_DateGet<GetYear>>, 1},
    {"date_get_month", Function_Bind<F_DateGet<GetMonth>>, 1},
    {"date_get_week", Function_Bind<F_DateGet<GetWeek>>, 1},
    {"date_get_day", Function_Bind<F_DateGet<GetDay>>, 1},
    {"date_get_hour", Function_Bind<F_DateGet<GetHour>>, 1},
    {"date_get_minute", Function_Bind<F_DateGet<GetMinute>>, 1},
    {"date_get_second", Function_Bind<F_DateGet<GetSecond>>, 1},
    {"date_get_weekday", Function_Bind<F_DateGet<GetWeekday>>, 1},
    {"date_get_day_of_year", Function_Bind<F_DateGet<GetDayOfYear>>, 1},
    {"date_get_hour_of_year", Function_Bind<F_DateGet<GetHourOfYear>>, 1},
    {"date_get_minute_of_year", Function_Bind<F_DateGet<GetMinuteOfYear>>, 1},
    {"date_get_second_of_year", Function_Bind<F_DateGet<GetSecondOfYear>>, 1},
    {"date_days_in_month", Function_Bind<F_DateGet<DaysInMonth>>, 1},
    {"date_days_in_year", Function_Bind<F_DateGet<DaysInYear>>, 1},
    {"date_leap_year", Function_Bind<F_DateGet<LeapYear>>, 1},
    {"date_is_today", Function_Bind<F_DateGet<IsToday>>, 1},
    {"date_date_of", Function_Bind<F_DateDateOf>, 1},
    {"date_time_of", Function_Bind<F_DateTimeOf>, 1},
    {"date_year_span", Function_Bind<F_DateSpan<kYears>>, 2},
    {"date_month_span", Function_Bind<F_DateSpan<kMonths>>, 2},
    {"date_week_span", Function_Bind<F_DateSpan<kWeeks>>, 2},
    {"date_day_span", Function_Bind<F_DateDaySpan>, 2},
    {"date_hour_span", Function_Bind<F_DateSpan<kHours>>, 2},
    {"date_minute_span", Function_Bind<F_DateSpan<kMinutes>>, 2},
    {"date_second_span", Function_Bind<F_DateSpan<kSeconds>>, 2},
    {"date_compare_datetime", Function_Bind<F_DateCompareDatetime>, 2},
    {"date_compare_date", Function_Bind<F_DateCompareDate>, 2},
    {"date_compare_time", Function_Bind<F_DateCompareTime>, 2},
    {"date_datetime_string", Function_Bind<F_DateString<kFormatDatetime>>, 1},
    {"date_date_string", Function_Bind<F_DateString<kFormatDate>>, 1},
    {"date_time_string", Function_Bind<F_DateString<kFormatTime>>, 1},
    {"date_set_timezone", Function_Bind<F_DateSetTimezone>, 1},
    {"date_get_timezone", Function_Bind<F_DateGetTimezone>, 0},
};

}  // namespace

void Function_Date_Init() { Function_RegisterTable(kDateBuiltIns); }
