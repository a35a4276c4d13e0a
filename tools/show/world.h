// The show's scene: a vertical shaft that the viewer sinks through, one stretch of it for
// each section of the show, with its camera and light.
#pragma once

#include "tools/scene_writer/scene_writer.h"

sceneWriter::Scene buildWorld();
