// Date values to and from seconds, calendar fields through the C library's 64-bit conversions, shifts on
// UTC fields, and texts in the user's locale.
#include "Files/Support/Support_Date.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cmath>

namespace {

bool g_DateUTC = false;

// Fields never leave int; a value that would is clamped, and the make-time then refuses the moment.
int ClampToInt(int64_t value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool FieldsOf(int64_t seconds, bool utc, std::tm* fields) {
  auto t = static_cast<std::time_t>(seconds);
  return (utc ? gmtime_r(&t, fields) : localtime_r(&t, fields)) != nullptr;
}

// The make-time of the fields, as UTC or local time; false when the C library cannot represent the moment.
bool MakeTime(std::tm* fields, bool utc, int64_t* seconds) {
  errno = 0;
  std::time_t t = utc ? timegm(fields) : mktime(fields);
  // -1 is also the moment one second before 1970; only the error number tells them apart.
  if (t == static_cast<std::time_t>(-1) && errno != 0) return false;
  *seconds = t;
  return true;
}

// The user's locale for the text built-ins, made once; "C" when the environment names one that is not
// installed.
locale_t UserLocale() {
  static locale_t locale = [] {
    locale_t made = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    return made != static_cast<locale_t>(nullptr) ? made : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

}  // namespace

void Date_SetUTC(bool utc) { g_DateUTC = utc; }
bool Date_IsUTC() { return g_DateUTC; }

double Date_FromSeconds(int64_t seconds) {
  return (static_cast<double>(seconds) + 0.5) / static_cast<double>(kSecondsPerDay) + kDateUnixDay;
}

bool Date_ToSeconds(double date, int64_t* seconds) {
  double value = (date - kDateUnixDay) * static_cast<double>(kSecondsPerDay);
  // 2^63 bounds the 64-bit range; NaN fails both tests.
  if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return false;
  *seconds = static_cast<int64_t>(value);
  return true;
}

bool Date_Fields(double date, std::tm* fields) {
  int64_t seconds = 0;
  return Date_ToSeconds(date, &seconds) && FieldsOf(seconds, g_DateUTC, fields);
}

std::tm Date_CurrentTime() {
  std::tm fields{};
  FieldsOf(std::time(nullptr), g_DateUTC, &fields);
  return fields;
}

double Date_Now() { return Date_FromSeconds(std::time(nullptr)); }

bool Date_Create(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second, double* date) {
  std::tm fields{};
  fields.tm_year = ClampToInt(year - 1900);
  fields.tm_mon = ClampToInt(month - 1);
  fields.tm_mday = ClampToInt(day);
  fields.tm_hour = ClampToInt(hour);
  fields.tm_min = ClampToInt(minute);
  fields.tm_sec = ClampToInt(second);
  fields.tm_isdst = -1;  // the zone's rules decide whether daylight saving applies
  int64_t seconds = 0;
  // Moments before 1970 are refused, as the stored dates of games expect.
  if (!MakeTime(&fields, g_DateUTC, &seconds) || seconds < 0) return false;
  *date = Date_FromSeconds(seconds);
  return true;
}

double Date_Shift(double date, DateField field, int64_t amount) {
  int64_t seconds = 0;
  std::tm fields{};
  if (!Date_ToSeconds(date, &seconds) || !FieldsOf(seconds, true, &fields)) return date;
  int* target = nullptr;
  switch (field) {
    case DateField::Year:
      target = &fields.tm_year;
      break;
    case DateField::Month:
      target = &fields.tm_mon;
      break;
    case DateField::Day:
      target = &fields.tm_mday;
      break;
    case DateField::Hour:
      target = &fields.tm_hour;
      break;
    case DateField::Minute:
      target = &fields.tm_min;
      break;
    case DateField::Second:
      target = &fields.tm_sec;
      break;
  }
  // The sum is taken in 64 bits: amounts near the ends of int cannot wrap round.
  int64_t shifted = static_cast<int64_t>(*target) + amount;
  if (shifted > INT_MAX || shifted < INT_MIN) return date;
  *target = static_cast<int>(shifted);
  if (!MakeTime(&fields, true, &seconds)) return date;
  return Date_FromSeconds(seconds);
}

bool Date_IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int32_t Date_DaysInMonth(int64_t year, int32_t month) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && Date_IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t Date_SecondOfYear(const std::tm& fields) {
  int64_t year = int64_t{fields.tm_year} + 1900;
  int64_t daysBefore = 0;
  for (int32_t month = 1; month <= fields.tm_mon; ++month) daysBefore += Date_DaysInMonth(year, month);
  return (((daysBefore + fields.tm_mday - 1) * 24 + fields.tm_hour) * 60 + fields.tm_min) * 60 + fields.tm_sec;
}

std::string Date_Format(double date, const char* format) {
  std::tm fields{};
  if (!Date_Fields(date, &fields)) return "invalid time";
  char text[1024];
  size_t length = strftime_l(text, sizeof text, format, &fields, UserLocale());
  return std::string(text, length);
}
