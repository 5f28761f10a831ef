// The order in which the host's country prints the day, month and year.
#pragma once

enum DateOrder : int { month_day_year = 0, day_month_year = 1, year_month_day = 2 };

// From the user's locale (LC_ALL, LC_TIME, LANG); month-day-year when it
// cannot be told. Changes nothing of the program's own locale.
DateOrder country_date_order();

// The order of a strftime-style date format such as "%d.%m.%Y"; a format
// that does not name day, month and year in one of the three orders gives
// month-day-year.
DateOrder date_order_of_format(const char* format);
