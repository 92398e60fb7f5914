// The ambient animated objects: sObjCloud (a drifting sprite), sObjLeaf (a swinging
// sprite) and sObjWater (a rippling textured surface). The scene builder creates them
// for their type codes; until their animation lands the two sprite kinds draw as still
// sprites (sObjSprite) and the water draws nothing. Main thread only.
#pragma once

#include "game/scene/s_obj.h"
#include "game/scene/s_obj_sprite.h"

class sObjCloud : public sObjSprite {};

class sObjLeaf : public sObjSprite {};

class sObjWater : public sObj {};
