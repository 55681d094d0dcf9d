// Running out of memory on purpose: every allocation by operator new after the next `n` fails
// with std::bad_alloc, until allowallocations(). Only a program that calls these has its
// operator new replaced so.
#pragma once

namespace qz::test {

void failallocationsafter(long n);
void allowallocations();
long allocationsleft();  // -1 when none are to fail

}  // namespace qz::test
