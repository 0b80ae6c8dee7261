// Body of the search thread: waits for a start signal and holds the game position while it works.
#include "think.h"

#include "globals.h"

void Think() {
  for (;;) {
    start_search_sem.acquire();
    parse_cmd_sem.acquire();
    parse_cmd_sem.release();
  }
}
