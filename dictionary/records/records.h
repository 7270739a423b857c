#pragma once
// Every record layout of the dictionary, and the registry of the files.
#include "dictionary/layout.h"
#include "dictionary/records/lookups.h"
#include "dictionary/records/personnel.h"
#include "dictionary/records/staffing.h"
