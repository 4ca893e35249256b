// The 49 entries of the state table: the 48 contiguous states and the
// District of Columbia, in alphabetical order of the abbreviations. The
// position of an entry is its state index.
#pragma once

struct UsState {
  const char* abbreviation;
  const char* name;
};

constexpr int kUsStateCount = 49;
constexpr UsState kUsStates[kUsStateCount] = {
    {"AL", "Alabama"}, {"AR", "Arkansas"}, {"AZ", "Arizona"}, {"CA", "California"},
    {"CO", "Colorado"}, {"CT", "Connecticut"}, {"DC", "District of Columbia"},
    {"DE", "Delaware"}, {"FL", "Florida"}, {"GA", "Georgia"}, {"IA", "Iowa"},
    {"ID", "Idaho"}, {"IL", "Illinois"}, {"IN", "Indiana"}, {"KS", "Kansas"},
    {"KY", "Kentucky"}, {"LA", "Louisiana"}, {"MA", "Massachusetts"}, {"MD", "Maryland"},
    {"ME", "Maine"}, {"MI", "Michigan"}, {"MN", "Minnesota"}, {"MO", "Missouri"},
    {"MS", "Mississippi"}, {"MT", "Montana"}, {"NC", "North Carolina"},
    {"ND", "North Dakota"}, {"NE", "Nebraska"}, {"NH", "New Hampshire"},
    {"NJ", "New Jersey"}, {"NM", "New Mexico"}, {"NV", "Nevada"}, {"NY", "New York"},
    {"OH", "Ohio"}, {"OK", "Oklahoma"}, {"OR", "Oregon"}, {"PA", "Pennsylvania"},
    {"RI", "Rhode Island"}, {"SC", "South Carolina"}, {"SD", "South Dakota"},
    {"TN", "Tennessee"}, {"TX", "Texas"}, {"UT", "Utah"}, {"VA", "Virginia"},
    {"VT", "Vermont"}, {"WA", "Washington"}, {"WI", "Wisconsin"},
    {"WV", "West Virginia"}, {"WY", "Wyoming"}};
