// The reporter of the running searches.
#include "report.h"

const SearchReporter silent_reporter = {.claims_draws = 1};
std::atomic<const SearchReporter*> search_reporter{&silent_reporter};
