// The list-like controls: sObjListbox (selectable text items), sObjProgress (bar with a
// draggable knob; also the loading bar) and sObjSlideBar (a sliding row of items that
// passes their events on). The scene builder creates them for their type codes; until
// their behaviour lands they keep the sObj base behaviour: they parse nothing, draw
// nothing and take no input. Main thread only.
#pragma once

#include "game/scene/s_obj.h"

class sObjListbox : public sObj {};

class sObjProgress : public sObj {};

class sObjSlideBar : public sObj, public sListener {};
