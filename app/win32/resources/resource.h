// Resource numbers of the Windows program (the lowest icon number is the executable's icon).
#pragma once

#define IDI_TAVRINE 1
#define IDI_RADIO_CLOCK 2
#define IDI_CHECK_MARK 3
