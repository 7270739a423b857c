#pragma once
// The dictionary's part of start-up and shut-down: every file's access and
// relation objects are made (no file is opened) and, at the end, killed,
// closing any file still open. See access.h.
namespace norvala::dict {

void setUp();
void tearDown();
bool isSetUp();

}  // namespace norvala::dict
