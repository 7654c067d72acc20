-- The twin of bench/Physics.cpp runs without a window: only the physics, timer and event modules.
function love.conf(t)
  t.window = nil
  t.modules.window = false
  t.modules.graphics = false
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.keyboard = false
  t.modules.mouse = false
  t.modules.touch = false
  t.modules.video = false
  t.modules.image = false
  t.modules.font = false
end
