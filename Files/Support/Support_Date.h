// Date values and calendar fields. A date value is a real counting days from 1899-12-30: whole seconds t
// since 1970-01-01 UTC become (t + 0.5) / 86400 + 25569, the half second making the way back exact. One
// setting for the whole process (kept across game restarts) says whether fields are local time or UTC.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

constexpr double kDateUnixDay = 25569.0;  // 1970-01-01 as a date value
constexpr int64_t kSecondsPerDay = 86400;

void Date_SetUTC(bool utc);
bool Date_IsUTC();

double Date_FromSeconds(int64_t seconds);
// The whole seconds of a date value, truncated toward zero; false for NaN and values beyond 64 bits.
bool Date_ToSeconds(double date, int64_t* seconds);
// The fields of a date value in the current setting's zone; false when the moment has none (NaN, or a
// year beyond what the C library represents).
bool Date_Fields(double date, std::tm* fields);
// The current moment's fields in the current setting's zone (the current_* variables read these).
std::tm Date_CurrentTime();
double Date_Now();

// The date value of the fields (year, month 1-12, day, hour, minute, second) in the current setting's
// zone; out-of-range fields are normalised (month 13 is January of the next year). False when the moment
// lies before 1970-01-01 00:00:00 UTC or beyond the C library's range.
bool Date_Create(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second, double* date);

// The field a shift changes. Shifts always work on UTC fields, whatever the setting.
enum class DateField { Year, Month, Day, Hour, Minute, Second };
// The date moved by amount units of the field, normalised (31 January plus one month is 3 March, or 2 March
// in a leap year); the date unchanged when it has no fields or the result would leave the range.
double Date_Shift(double date, DateField field, int64_t amount);

bool Date_IsLeapYear(int64_t year);
// Days of month 1-12 of the year.
int32_t Date_DaysInMonth(int64_t year, int32_t month);
// Whole seconds from 1 January 00:00 of the fields' year to the fields' moment, counted from the calendar
// (daylight-saving changes do not count).
int64_t Date_SecondOfYear(const std::tm& fields);

// The date printed with a strftime format in the user's locale (the process's locale is left alone);
// "invalid time" when the date has no fields.
std::string Date_Format(double date, const char* format);
