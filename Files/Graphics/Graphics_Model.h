// 3D models: lists of drawing commands (primitives with their vertices, and the shapes) recorded once and
// drawn many times, from a recording made per texture value and recoloured when the draw colour changes;
// saved to and loaded from a small text file.
//
// The model file: "100", the record count, then a line per record: the kind as "%d" and its ten values
// each as " %10.4f" (an integer value as its number), lines ending in CR LF.
#pragma once

#include <cstdint>
#include <string>

struct GraphicsRecorder;

// Record kinds.
constexpr int32_t kModelBegin = 0, kModelEnd = 1, kModelVertex = 2, kModelVertexColour = 3, kModelVertexTexture = 4,
                  kModelVertexTextureColour = 5, kModelVertexNormal = 6, kModelVertexNormalColour = 7,
                  kModelVertexNormalTexture = 8, kModelVertexNormalTextureColour = 9, kModelBlock = 10,
                  kModelCylinder = 11, kModelCone = 12, kModelEllipsoid = 13, kModelWall = 14, kModelFloor = 15;

// A record: its kind and ten values, floats except those the kind holds as integers (colours of kinds 3, 5,
// 7, 9; closed and steps of 11 and 12; steps of 13). Values a kind does not use are 0.
struct ModelPrimitive {
  int32_t kind;
  union Value {
    float f;
    int32_t i;
  } val[10];
};
// Whether value k (0..9) of a kind holds an integer.
bool ModelPrimitive_IsInteger(int32_t kind, int32_t k);

struct C3DModel {
  int32_t count;
  int32_t capacity;
  ModelPrimitive** records;
  // One recording per texture value drawn with.
  GraphicsRecorder* cacheHead;
  GraphicsRecorder* cacheTail;
  int32_t cacheCount;
};

extern C3DModel** g_Models;
extern int32_t g_ModelCount;

C3DModel* GR_Model_Get(int32_t index);
// Takes the lowest empty slot, else appends (the table grows by 16).
int32_t GR_Model_Create();
// Every operation below does nothing (false) for an index that names no model.
void GR_Model_Destroy(int32_t index);
void GR_Model_Clear(int32_t index);
// Replaces the records with the file's (at that path). The model is cleared first and stays empty when
// the file cannot be read or is not a model file.
bool GR_Model_Load(int32_t index, const char* path);
// Writes the records under the name into the save area (LoadSave_SaveFile: whole or not at all, a failure
// said); false when it cannot be written.
bool GR_Model_Save(int32_t index, const char* name);
// Draws the model moved by (x, y, z) with a texture value (-1, a slot id or a page-entry handle).
void GR_Model_Draw(int32_t index, float x, float y, float z, int64_t texture);
// Appends a record of the kind with up to ten values (the integer ones given as their numbers, which a
// double holds whole: a colour past 2^24 would lose its low bits in a float).
void GR_Model_AddRecord(int32_t index, int32_t kind, const double* values, int32_t valueCount);
// Frees every model (the run ends).
void GR_Model_FreeAll();

// The file's text for the records; and the records read from a file's bytes, false when the bytes are not
// a whole model file (a first line other than "100", fewer record lines than the count, a line with fewer
// than eleven numbers). Nothing is sized from the count line.
std::string GR_Model_WriteFile(const C3DModel* model);
bool GR_Model_ReadFile(C3DModel* model, const uint8_t* bytes, int32_t size);
