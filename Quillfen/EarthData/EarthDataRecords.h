#pragma once

#include "Quillfen/EarthData/EarthquakeFeed.h"
#include "Quillfen/EarthData/FlightRecords.h"
#include "Quillfen/EarthData/TideRecords.h"
