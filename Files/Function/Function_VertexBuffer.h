// The vertex format and vertex buffer built-ins, and the switch between the checked and the unchecked
// element writers that the release mode makes.
#pragma once

void VertexFormat_RegisterBuiltins();
void VertexBuffer_Register();
// Binds the checked writers (and vertex_submit, vertex_freeze) when checked, else the unchecked ones.
void VertexBuffer_BindWriters(bool checked);
