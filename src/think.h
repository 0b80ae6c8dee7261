// The search thread: woken by a start signal, it searches a copy of the game position.
#pragma once

void Think();
