// The cameras games set in 3D, the world transform with its stack of 51 saved matrices, and points
// transformed by the world matrix. The mode, depth and projection globals live with the matrices
// (Graphics_Matrix.h); angles here are degrees.
#pragma once

#include <cstdint>

constexpr int32_t kWorldStackSlots = 51;

// The view matrix alone, looking from one point at another.
void GR_3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                         float zUp);
// View and a perspective projection with that field of view (degrees), aspect and z range.
void GR_3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                            float yUp, float zUp, float angle, float aspect, float zNear, float zFar);
// View and an orthographic (y down) or perspective projection over the rectangle, turned by the angle.
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// The world transform: Set replaces it, Add applies the new transform after it (world := world x M).
void GR_3D_TransformSetIdentity();
void GR_3D_TransformSetTranslation(float x, float y, float z);
void GR_3D_TransformSetScaling(float x, float y, float z);
void GR_3D_TransformSetRotationX(float angle);
void GR_3D_TransformSetRotationY(float angle);
void GR_3D_TransformSetRotationZ(float angle);
// About the axis; a zero axis turns nothing.
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle);
void GR_3D_TransformAddTranslation(float x, float y, float z);
void GR_3D_TransformAddScaling(float x, float y, float z);
void GR_3D_TransformAddRotationX(float angle);
void GR_3D_TransformAddRotationY(float angle);
void GR_3D_TransformAddRotationZ(float angle);
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle);

// The world stack: false on overflow (51 held) or underflow, changing nothing.
void GR_3D_StackClear();
bool GR_3D_StackEmpty();
bool GR_3D_StackPush();
bool GR_3D_StackPop();
bool GR_3D_StackTop();
bool GR_3D_StackDiscard();

// (x, y, z) x world, without view, projection or division by w.
void GR_3D_TransformVertex(float* x, float* y, float* z);
