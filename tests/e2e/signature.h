// The search's signature, the bench's node count at the default depth and hash, which the bench tests of both protocols expect.
#pragma once

// A change of the search changes it. This is the one place to update, in the
// commit that quotes the new "Bench: N".
constexpr long long kBenchSignature = 8706935;
