// Mesh builders for the show's geometry. Every shape is centred on its own origin; values are
// rounded so that the scene file stays small. Polygons wind counter-clockwise seen from the side
// their normals point to: with two-sided lighting GL lights the side it sees by the winding.
#pragma once

#include "tools/scene_writer/scene_writer.h"

using sceneWriter::Colour;
using sceneWriter::Mesh;
using sceneWriter::Vec2;
using sceneWriter::Vec3;

// A flat rectangle in the XY plane facing +Z, textured with the given part of its texture
// (v = 1 at the picture's top).
Mesh panelMesh(float width, float height, Vec2 uvLow, Vec2 uvHigh, int material);

// A box with neither texture coordinates nor colours, for untextured materials.
Mesh solidBoxMesh(Vec3 size, int material);

// A ring lying in the XZ plane around the Y axis; u runs round the ring `uRepeat` times,
// v once round the tube.
Mesh torusMesh(float radius, float tube, int segments, int sides, float uRepeat, int material);

// A vertical column with `sides` faces and flat caps, y from -height/2 to height/2.
Mesh columnMesh(float radius, float height, int sides, int material);

// A disc in the XY plane facing +Z, the texture laid flat across it.
Mesh discMesh(float radius, int segments, int material);

// The inside of a vertical tube around the Y axis, with one colour per ring of vertices
// (colourAt gets the height) and the texture repeated uRepeat times round and once every
// vTile units up.
Mesh shaftMesh(float radius, float yLow, float yHigh, int segments, int rows, float uRepeat, float vTile,
               Colour (*colourAt)(float y), int material);

// A ledge round the inside of a tube: a flat ring from innerRadius to outerRadius with a lip
// facing the axis, in one colour.
Mesh ledgeMesh(float innerRadius, float outerRadius, float lip, int segments, Colour colour, int material);

// An eight-faced crystal, its top and bottom points in two colours, textured with a narrow
// band along the texture's bottom edge.
Mesh crystalMesh(float width, float height, Colour top, Colour bottom, int material);

// A flat rectangle like panelMesh with the whole texture, shaded from `bottom` to `top`.
Mesh colouredPanelMesh(float width, float height, Colour bottom, Colour top, int material);

// A flat kite in the XY plane facing +Z, pointing along +Y from `inner` to `outer`, coloured
// from its root to its tip, the texture's height laid along it.
Mesh kiteMesh(float inner, float outer, float halfWidth, Colour root, Colour tip, int material);
