#pragma once
// A calendar day: dayOfMonth from 1, month from 0 (January), as the C library's tm counts.
struct SolvexaSolarDayAndTime
{
    int dayOfMonth = 0;
    int month = 0;
};
