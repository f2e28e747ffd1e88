#version 450
// One time step of every live particle, one invocation per particle.
// `precise` keeps the compiler from fusing the multiply-adds, so the result
// is the same float arithmetic as the CPU reference step (CpuParticleStep).

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

// 32 bytes, the layout of GpuParticle.
struct Particle {
  float x;
  float y;
  float vx;
  float vy;
  float life;
  float age;
  float padding0;
  float padding1;
};

layout(std430, set = 0, binding = 0) buffer Particles {
  Particle particles[];
};

// 16 bytes, the layout of SimParams.
layout(std140, set = 0, binding = 1) uniform SimParams {
  float delta_time;
  float gravity;
  float damping;
  uint particle_count;
} params;

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= params.particle_count) return;
  Particle p = particles[i];
  // Dead particles are neither moved nor aged.
  if (p.age >= p.life) return;
  float dt = params.delta_time;
  precise float vy = p.vy + params.gravity * dt;
  precise float vx = p.vx * params.damping;
  vy = vy * params.damping;
  precise float x = p.x + vx * dt;
  precise float y = p.y + vy * dt;
  precise float age = p.age + dt;
  particles[i].x = x;
  particles[i].y = y;
  particles[i].vx = vx;
  particles[i].vy = vy;
  particles[i].age = age;
}
