// Distribution helpers: data folder and installer, ROM picker, updater.
#pragma once

bool plat_home();
bool rom_wizard();
